#!/usr/bin/env bash
# Starts or stops the Firebird server that the tests use.
#   firebird-server.sh start STATE_DIR   prepares users, starts the server, writes STATE_DIR/firebird.pid
#   firebird-server.sh stop STATE_DIR    stops the server by its process id
# Databases for the tests go into STATE_DIR/db, which the server's account can write.
# The machine's packaged server (the firebird3.0 service, which installing firebird3.0-server starts
# under systemd) holds the port with users of its own: start stops it, and stop starts it again
# with the user database start found.
set -euo pipefail
action=${1:?start or stop}
state=${2:?state folder}
SYSDBA_PASSWORD=${VELQUOR_FB_SYSDBA_PASSWORD:-masterkey}
unset FIREBIRD  # a stray value breaks the character sets
# The server locks in its own folder (/tmp/firebird), not in the private one of a program that
# started it (a test process whose embedded engine chose one).
unset FIREBIRD_LOCK
packaged=firebird3.0.service
sec=/var/lib/firebird/3.0/system/security3.fdb

# The server listens where "localhost" names first: [::1] alone where /etc/hosts names it for
# ::1 too, as on a Debian machine as it comes. Bash tries each address in turn, as the client does.
listening() { (exec 3<>/dev/tcp/localhost/3050) 2>/dev/null; }

children_of() {
  local stat pid ppid
  for stat in /proc/[0-9]*/stat; do
    read -r pid _ _ ppid _ <"$stat" 2>/dev/null && [ "$ppid" = "$1" ] && echo "$pid"
  done
  return 0
}

wait_port() {
  for _ in $(seq 100); do
    listening && return 0
    sleep 0.1
  done
  return 1
}

case "$action" in
  start)
    mkdir -p "$state"
    install -d -o firebird -g firebird -m 0770 /tmp/firebird
    install -d -o firebird -g firebird -m 0775 "$state/db"
    if [ -d /run/systemd/system ] && systemctl is-active --quiet "$packaged"; then
      echo "firebird-server: stopping $packaged for the tests; stop starts it again" >&2
      guardian=$(systemctl show -P MainPID "$packaged")
      servers=$(children_of "$guardian")
      systemctl stop "$packaged"
      touch "$state/packaged-stopped"
      # systemd may count the service stopped once its guardian has ended, while the server that
      # the guardian started is still on its way out, holding the user database.
      for pid in $servers; do
        for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      done
    fi
    if listening; then
      # A developer's server is already up (with the same users): use it, and leave it running.
      echo "firebird-server: using the server already listening on port 3050" >&2
      exit 0
    fi
    # Users go straight into the security database while no server holds it; stop puts back the
    # one found first.
    [ -e "$state/security3.fdb.found" ] || cp -p "$sec" "$state/security3.fdb.found"
    # Through the server's own version: where Debian's isql-fb is a wrapper (Debian 13), it runs
    # the newest version installed, whose engine cannot open Firebird 3's files.
    FIREBIRD_VERSION=3.0 isql-fb -q -bail -user SYSDBA "$sec" <<SQL
CREATE OR ALTER USER SYSDBA PASSWORD '$SYSDBA_PASSWORD';
CREATE OR ALTER USER TAVUN PASSWORD 'vel2tq9';
COMMIT;
SQL
    chown firebird:firebird "$sec"
    setpriv --reuid=firebird --regid=firebird --init-groups /usr/sbin/firebird \
      >"$state/firebird.log" 2>&1 &
    echo $! >"$state/firebird.pid"
    if ! wait_port; then
      echo "firebird-server: the server did not start; see $state/firebird.log" >&2
      exit 1
    fi
    ;;
  stop)
    if [ -f "$state/firebird.pid" ]; then
      pid=$(cat "$state/firebird.pid")
      # It sometimes ignores SIGTERM: give it five seconds, then KILL.
      kill -TERM "$pid" 2>/dev/null || true
      for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null || true
      for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      rm -f "$state/firebird.pid"
    fi
    if [ -f "$state/security3.fdb.found" ]; then
      cp -p "$state/security3.fdb.found" "$sec"
      rm -f "$state/security3.fdb.found"
    fi
    if [ -f "$state/packaged-stopped" ]; then
      systemctl start "$packaged"
      rm -f "$state/packaged-stopped"
    fi
    ;;
  *)
    echo "usage: $0 start|stop STATE_DIR" >&2
    exit 2
    ;;
esac
