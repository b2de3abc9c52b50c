#!/usr/bin/env bash
# Builds and tests the tree on Debian 13 (trixie) as well: in a Debian 13 root of its own, which
# the project's scripts/install-deps.sh sets up as on a new Debian 13 machine, it builds, runs the
# tests against the Firebird 3 server that the root's firebird3.0-server brings, and the package
# test (the packages built with Debian 13's debhelper and lintian and run under its systemd).
#   debian13-tests.sh [ROOT]     ROOT defaults to /var/cache/velquor/debian13-root
# As root, from scripts/test.sh. The root is made once and kept (made anew when a run stopped while
# making it); each run works on an overlay of it, so that every run starts from the same machine,
# with its own network (its Firebird server's port 3050 is not this machine's), and leaves nothing
# in the root. The tree is copied in without its build folders and without .git.
set -euo pipefail
root=$(realpath -m "${1:-/var/cache/velquor/debian13-root}")
cd "$(dirname "$0")/.."
tree=$PWD
export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8
start=$(date +%s)

. scripts/debian13-root.sh

# The root: what a new Debian 13 server has, then what the project's own install-deps.sh installs.
# A change of install-deps.sh installs again (it installs only what is missing).
stamp=$(sha256sum scripts/install-deps.sh | cut -d' ' -f1)
done_file=$root/.velquor-debian13
if [ "$(cat "$done_file" 2>/dev/null)" != "$stamp" ]; then
  rm -f "$done_file"
  bootstrap_root --include=systemd,systemd-sysv,dbus,git,ca-certificates,procps
  # As a new machine has it: localhost names ::1 too.
  printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' >"$root/etc/hosts"
  install -D -m 0755 scripts/install-deps.sh "$root/var/cache/velquor-install-deps.sh"
  in_root dpkg --configure -a
  in_root bash /var/cache/velquor-install-deps.sh >"$root.install.log" 2>&1 ||
    { tail -n 30 "$root.install.log" >&2; exit 1; }
  rm -f "$root.install.log" "$root/var/cache/velquor-install-deps.sh"
  in_root apt-get clean
  echo "$stamp" >"$done_file"
  echo "debian13-tests: $root ready in $(($(date +%s) - start)) s" >&2
fi

# One run: an overlay of the root, in a mount and network namespace that end with the run.
run=$(mktemp -d /var/cache/velquor/debian13-run.XXXXXX)
trap 'rm -rf --one-file-system "$run"' EXIT
mkdir "$run/upper" "$run/work" "$run/merged"
merged=$run/merged
# The machine's own systemd: the package test boots it in a container. Its own /tmp and /run
# (the package test's overlay cannot have its upper folder on this overlay), and a fresh sysfs for
# its own network.
unshare -m -n --propagation private bash -euo pipefail -c '
  root=$1 run=$2 tree=$3 merged=$2/merged
  mount -t overlay overlay -o "lowerdir=$root,upperdir=$run/upper,workdir=$run/work" "$merged"
  mount -t proc proc "$merged/proc"
  mount -t sysfs sysfs "$merged/sys"
  mount --rbind /sys/fs/cgroup "$merged/sys/fs/cgroup"
  mount --rbind /dev "$merged/dev"
  mount -t tmpfs -o mode=1777 tmpfs "$merged/dev/shm"
  mount -t tmpfs -o mode=0755 tmpfs "$merged/run"
  mount -t tmpfs -o mode=1777 tmpfs "$merged/tmp"
  ip link set lo up
  rm -f "$merged/usr/sbin/policy-rc.d"
  mkdir -p "$merged/srv/velquor"
  tar -C "$tree" --exclude=./build --exclude="./build-*" --exclude=./.git --exclude=./demo -cf - . |
    tar -C "$merged/srv/velquor" -xf -
  # The overlay becomes the root of this mount namespace, not a chroot in it: in a chroot no
  # user namespace can be made, which the packaged unit (PrivateUsers=) needs.
  mkdir -p "$merged/.velquor-old"
  cd "$merged"
  pivot_root . .velquor-old
  exec chroot . env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 \
    ${OMP_NUM_THREADS:+OMP_NUM_THREADS=$OMP_NUM_THREADS} bash -euo pipefail -c "
      umount -l /.velquor-old
      rmdir /.velquor-old
      cd /srv/velquor
      bash scripts/build.sh >build.log 2>&1 || { tail -n 60 build.log; exit 1; }
      # A clean build: neither GCC 14 nor CMake 3.31 warns.
      if grep -E -A4 \"warning:|CMake Warning\" build.log; then echo \"debian13-tests: the build warns\" >&2; exit 1; fi
      state=/tmp/velquor-tests
      trap \"bash scripts/firebird-server.sh stop \$state\" EXIT
      bash scripts/firebird-server.sh start \$state
      export VELQUOR_FB_DIR=\$state/db VELQUOR_FB_SYSDBA_PASSWORD=masterkey QT_QPA_PLATFORM=offscreen
      # The package test runs whatever the tests found: each says what it finds.
      failed=0
      (cd build && ctest --output-on-failure -j2 --timeout 600 -LE \"firebird4|crash\") || failed=1
      bash scripts/package-test.sh || failed=1
      exit \$failed
    "
' debian13 "$root" "$run" "$tree"
echo "debian13-tests: built, tested and the package tested on Debian 13 in $(($(date +%s) - start)) s" >&2
