#!/usr/bin/env bash
# scripts/firebird-server.sh (given as $1) on a machine whose packaged Firebird server runs under
# systemd, as installing firebird3.0-server leaves a Debian machine as it comes (with its /etc/hosts
# too): start stops the service and brings up the tests' server with the tests' users; stop starts
# the service again, its own SYSDBA password working and the tests' not. In a container booted with
# systemd on an overlay of this machine's root, with its own network and /tmp. Needs root and
# systemd-nspawn.
set -euo pipefail
script=$1
if [ "$(id -u)" != 0 ] || ! command -v systemd-nspawn >/dev/null || [ ! -e /lib/systemd/system/firebird3.0.service ]; then
  echo "skipped: a container needs root, systemd-nspawn and the Firebird server installed"
  exit 77
fi
scratch=$(mktemp -d /tmp/velquor-packaged-test.XXXXXX)
merged=$scratch/merged
nspawn=""
. "$(dirname "$(realpath "$script")")/container-cleanup.sh"
trap container_cleanup EXIT
mkdir -p "$scratch/upper" "$scratch/work" "$merged"
mount -t overlay overlay -o "lowerdir=/,upperdir=$scratch/upper,workdir=$scratch/work" "$merged"
printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' >"$merged/etc/hosts"
setsid systemd-nspawn --quiet --directory="$merged" --machine="velquor-fb-$$" --register=no --keep-unit \
  --link-journal=no --private-network --console=passive --tmpfs=/tmp \
  --bind-ro="$(dirname "$(realpath "$script")"):/velquor-scripts" \
  -b -- systemd.mask=prometheus.service systemd.mask=apt-daily.timer systemd.mask=apt-daily-upgrade.timer \
  systemd.mask=man-db.timer systemd.mask=e2scrub_all.timer systemd.mask=fstrim.timer </dev/null \
  >"$scratch/nspawn.log" 2>&1 &
nspawn=$!
state=""
for _ in $(seq 300); do
  pid1=$(pgrep -P "$nspawn" | head -n 1 || true)
  if [ -n "$pid1" ]; then
    state=$(nsenter -t "$pid1" -a -r -w systemctl is-system-running 2>/dev/null || true)
    [ "$state" = running ] || [ "$state" = degraded ] && break
  fi
  sleep 0.2
done
if [ "$state" != running ] && [ "$state" != degraded ]; then
  cat "$scratch/nspawn.log"
  echo "the container did not boot"
  exit 1
fi
# The container's root and folder too: from a chroot (the Debian 13 run) -a alone keeps the chroot's.
inside() { nsenter -t "$pid1" -a -r -w env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 "$@"; }
sysdba_works() {
  # With the server's port: a newer fbsvcmgr (Debian 13's) reads its own version's port, 3051.
  inside fbsvcmgr localhost/3050:service_mgr -user SYSDBA -password "$1" -info_server_version >/dev/null 2>&1
}
failures=0
fail() { echo "$1"; failures=$((failures + 1)); }

# The packaged service with a SYSDBA password of its own, given while no server holds its user
# database (its server may outlive the stop of its guardian a while).
inside systemctl stop firebird3.0.service
for _ in $(seq 300); do inside pgrep -x firebird >/dev/null || break; sleep 0.1; done
# Through Firebird 3's isql-fb, where Debian's wrapper would run a newer one (Debian 13).
inside env FIREBIRD_VERSION=3.0 isql-fb -q -bail -user SYSDBA /var/lib/firebird/3.0/system/security3.fdb \
  <<<"CREATE OR ALTER USER SYSDBA PASSWORD 'own2pkg'; COMMIT;"
inside systemctl start firebird3.0.service
sysdba_works own2pkg || fail "the packaged service does not take its own password"

inside bash /velquor-scripts/firebird-server.sh start /tmp/state 2>"$scratch/start.err" ||
  fail "start failed: $(cat "$scratch/start.err")"
grep -q "stopping firebird3.0.service for the tests" "$scratch/start.err" || fail "start said: $(cat "$scratch/start.err")"
inside systemctl is-active --quiet firebird3.0.service && fail "the packaged service runs beside the tests' server"
sysdba_works masterkey || fail "the tests' server does not take the tests' password"

inside bash /velquor-scripts/firebird-server.sh stop /tmp/state || fail "stop failed"
inside systemctl is-active --quiet firebird3.0.service || fail "the packaged service was not started again"
sysdba_works own2pkg || fail "the packaged service lost its own password"
sysdba_works masterkey && fail "the packaged service takes the tests' password"
[ "$failures" = 0 ]
