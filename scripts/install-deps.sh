#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need.
# Non-interactive and idempotent; run as root. Debian 12 (bookworm) or 13 (trixie).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
. /etc/os-release

packages=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev
  libsqlite3-dev sqlite3
  firebird3.0-server firebird3.0-utils libfbclient2 firebird-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev fonts-wine
  clang libclang-rt-dev
  libc6-dbg
  lintian debhelper systemd-container
  man-db
  prometheus prometheus-node-exporter curl iproute2 iptables
  debootstrap strace
  fuse3 libfuse3-dev
)
# The few names that differ by release.
case "${VERSION_CODENAME:-}" in
  bookworm) ;;
  # libfbclient2 is Firebird 4's and ships no engine: the embedded engine is Firebird 4's own,
  # and isql-fb and gbak (Debian's wrapper runs the newest version installed) are of its version.
  trixie) packages+=(firebird4.0-server-core firebird4.0-utils) ;;
  *) echo "install-deps: Debian 12 (bookworm) or 13 (trixie) is needed, not '${PRETTY_NAME:-unknown}'" >&2; exit 1 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

# Without a preseeded answer the server package invents a random SYSDBA password.
echo "firebird3.0-server shared/firebird/sysdba_password/first_install password masterkey" |
  debconf-set-selections
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"

# The tests need promtool and the exporter's program (the package test starts the exporter in its
# container), and start a Firebird server of their own: the servers these packages enable on their
# first install stay off on this machine.
for package_unit in prometheus:prometheus prometheus-node-exporter:prometheus-node-exporter \
    firebird3.0-server:firebird3.0; do
  package=${package_unit%%:*} unit=${package_unit#*:}
  if [[ " ${missing[*]} " == *" $package "* ]]; then
    systemctl disable --quiet "$unit.service"
    if [ -d /run/systemd/system ]; then systemctl stop "$unit.service"; fi
  fi
done
