# Sourced by the scripts that keep a Debian 13 (trixie) root in $root: firebird4-root.sh and
# debian13-tests.sh. As root.

# Makes $root with debootstrap (minbase, and the options given), unless a finished one is there:
# debootstrap cannot go on where it stopped, so a root without its own mark is made anew. No
# service starts inside it.
bootstrap_root() {
  if [ ! -e "$root/.velquor-debootstrap" ]; then
    if [ -e "$root" ]; then
      echo "${0##*/}: making $root anew (an earlier run stopped while making it)" >&2
      rm -rf --one-file-system "$root"
    fi
    mkdir -p "$(dirname "$root")"
    debootstrap --variant=minbase "$@" trixie "$root" >"$root.debootstrap.log" 2>&1 ||
      { tail -n 30 "$root.debootstrap.log" >&2; exit 1; }
    rm -f "$root.debootstrap.log"
    touch "$root/.velquor-debootstrap"
  fi
  printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
  chmod 0755 "$root/usr/sbin/policy-rc.d"
}

# Runs a command in the root, in a private mount namespace that ends with it: nothing stays
# mounted in the root, whatever stops the run.
in_root() {
  unshare -m --propagation private sh -c \
    'mount -t proc proc "$0/proc" && mount --rbind /dev "$0/dev" && exec chroot "$0" "$@"' "$root" \
    env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
}
