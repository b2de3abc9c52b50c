#!/usr/bin/env bash
# Builds the Debian packages with dpkg-buildpackage from a copy of the tree (build-package/src;
# the packages land in build-package/), checks them with lintian and measures the packaged unit
# with systemd-analyze security (at most 1.1), and that it depends on the Firebird client of the
# version built against and that version's embedded engine. Then boots a real systemd in a
# container on an overlay of this machine's root and, inside it: installs the packages, sets up the Oracle stand-in
# (build/oracle-standin, from scripts/build.sh) outside the library path and an embedded Firebird
# database, runs /CHECK as the service's user without and with the drop-in that names the Oracle
# client's folder (as the service fails and works; refused by root when it names a folder of the
# service's user), sees /INSTALL and /UNINSTALL refused beside the package's unit, sees root's
# /ONCE and /CHECK refuse the service's embedded database and name the command to run instead,
# runs a /ONCE as the service's user, starts the service and reads its last pass in systemctl status and its figures
# through Debian's prometheus-node-exporter, stops it during a pass of some hundred rows, keeps a
# delivery open while Oracle refuses its "X" over passes of the service and of root, kills it and
# stops it with SIGSTOP mid-pass (systemd restarts it, through its watchdog for SIGSTOP), restarts
# it by hand more often than the start limit allows starts after failures, kills it until
# systemd's start limit gives it up (as systemctl status then shows it), upgrades with the same packages, removes and purges them (also with a compaction's temporary
# file left, after a kill during a pass left deliveries unsettled, whose proofs in Firebird the
# reinstall's first pass settles, with an older version's journal left with an open record, which
# the purge keeps and the reinstall settles, and with /var/opt/velquor removed), runs the postinst
# while a process of the service's user swaps links to /etc/shadow in, and purges with a FIFO and a
# sparse terabyte as the journal. Nothing of it reaches this machine's own tree.
# Run as root, from scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
unset FIREBIRD  # a stray value breaks Firebird's character sets
root=$PWD
out=$root/build-package
standin=$root/build/oracle-standin
unit=QVServicoIntegrador.service

pid1=""
fail() {
  echo "package test: $*" >&2
  if [ -n "$pid1" ]; then  # what the service said, from inside the container
    inside systemctl status --no-pager --lines=0 "$unit" >&2 || true
    inside journalctl --no-pager -n 30 -u "$unit" >&2 || true
    inside cat /var/opt/velquor/LogQVIntegracao.txt 2>/dev/null | tail -n 20 >&2 || true
  fi
  exit 1
}

# The packages, from a copy of the tree: dpkg-buildpackage writes beside the source folder. Only
# the files that differ are copied, with a new time, so that the build redoes what they change.
mkdir -p "$out/src"
find . \( -path ./build -o -path './build-*' -o -path ./.git -o -path ./demo \) -prune -o -type f -print |
  while read -r file; do
    cmp -s "$file" "$out/src/$file" || install -D -m "$(stat -c %a "$file")" "$file" "$out/src/$file"
  done
rm -f "$out"/*.deb "$out"/*.changes "$out"/*.buildinfo
rm -f "$out/src/debian/debhelper-build-stamp"  # or dh takes the build as done
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))  # other builds may share the machine
if ! (cd "$out/src" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -b -uc -us -nc >"$out/build.log" 2>&1); then
  tail -n 60 "$out/build.log"
  fail "dpkg-buildpackage failed (log: $out/build.log)"
fi
debs=("$out"/velquor_*.deb "$out"/velquor-panel_*.deb)
dbgsym=("$out"/velquor-dbgsym_*.deb "$out"/velquor-panel-dbgsym_*.deb)
for deb in "${debs[@]}" "${dbgsym[@]}"; do [ -f "$deb" ] || fail "$deb was not built"; done

lintian --fail-on error,warning "${debs[@]}" "${dbgsym[@]}"
if lintian -I "${debs[@]}" | grep 'hardening-'; then fail "lintian finds the programs without hardening"; fi
echo "package test: lintian finds no error, no warning and no hardening tag"

# The Firebird client built against, and the embedded engine of its version, the one it loads for
# a plain path: 3.0 on Debian 12, 4.0 on Debian 13.
major=$(dpkg-query -W -f '${Version}' libfbclient2 | cut -d. -f1)
depends=$(dpkg-deb -f "$out"/velquor_*.deb Depends)
for wanted in "libfbclient2 (>= $major~)" "libfbclient2 (<< $((major + 1))~)" "firebird$major.0-server-core"; do
  grep -qF "$wanted" <<<"$depends" || fail "the package's Depends: lacks $wanted: $depends"
done
# shellcheck disable=SC1091  # the machine's own
made_for="This build is for $(. /etc/os-release && echo "Debian $VERSION_ID ($VERSION_CODENAME)") and Firebird $major.0."
dpkg-deb -f "$out"/velquor_*.deb Description | tr -s ' \n' ' ' | grep -qF "$made_for" ||
  fail "the package's description does not say: $made_for"
echo "package test: the package depends on libfbclient2 $major and firebird$major.0-server-core; it says: $made_for"

scratch=$(mktemp -d /tmp/velquor-package.XXXXXX)
nspawn=""
merged=$scratch/merged
. scripts/container-cleanup.sh
trap container_cleanup EXIT

# The exposure of the unit as the package ships it, where debhelper put it: /lib/systemd/system on
# Debian 12, /usr/lib/systemd/system on Debian 13.
dpkg-deb -x "$out"/velquor_*.deb "$scratch/deb"
unit_file=$(cd "$scratch/deb" && find lib usr/lib -path "*/systemd/system/$unit" 2>/dev/null || true)
[ "$(grep -c . <<<"$unit_file")" = 1 ] || fail "the package holds no single unit $unit: '$unit_file'"
unit_file=/$unit_file
exposure() { sed -n 's/.*Overall exposure level for .*: \([0-9.]*\) .*/\1/p'; }
shipped=$(systemd-analyze security --offline=true "$scratch/deb$unit_file" 2>&1 | exposure)
echo "package test: exposure of the packaged unit (systemd-analyze security): $shipped"
awk -v e="$shipped" 'BEGIN { exit !(e != "" && e <= 1.1) }' || fail "exposure '$shipped' is above 1.1"

# A container with systemd as its PID 1 on an overlay of this machine's root; its own network,
# its own /tmp, and no Firebird or Prometheus server or timers starting inside.
mkdir -p "$scratch/upper" "$scratch/work" "$merged" "$scratch/debs"
cp "${debs[@]}" "$scratch/debs/"
inside_debs=()
for deb in "${debs[@]}"; do inside_debs+=("/velquor-debs/${deb##*/}"); done
mount -t overlay overlay -o "lowerdir=/,upperdir=$scratch/upper,workdir=$scratch/work" "$merged"
setsid systemd-nspawn --quiet --directory="$merged" --machine="velquor-test-$$" --register=no --keep-unit \
  --link-journal=no --private-network --console=passive --tmpfs=/tmp \
  --bind-ro="$scratch/debs:/velquor-debs" --bind-ro="$standin:/velquor-standin" \
  -b -- systemd.mask=firebird3.0.service systemd.mask=firebird4.0.service systemd.mask=prometheus.service systemd.mask=apt-daily.timer systemd.mask=apt-daily-upgrade.timer \
  systemd.mask=man-db.timer systemd.mask=e2scrub_all.timer systemd.mask=fstrim.timer </dev/null \
  >"$scratch/nspawn.log" 2>&1 &
nspawn=$!
# In the container's root and folder as well as its namespaces: nsenter -a alone keeps the caller's
# root when that is a chroot (a Debian 13 root this script runs in).
inside() { nsenter -t "$pid1" -a -r -w env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 "$@"; }
for _ in $(seq 300); do
  pid1=$(pgrep -P "$nspawn" | head -n 1 || true)
  if [ -n "$pid1" ]; then
    state=$(inside systemctl is-system-running 2>/dev/null || true)
    [ "$state" = running ] || [ "$state" = degraded ] && break
  fi
  sleep 0.2
done
[ "${state:-}" = running ] || [ "${state:-}" = degraded ] || { cat "$scratch/nspawn.log"; fail "the container did not boot"; }
prop() { inside systemctl show -P "$1" "$unit"; }
oracle() { sqlite3 "$merged/var/opt/velquor/oracle.db" ".timeout 5000" "$1"; }
rows_with_status() { oracle "SELECT COUNT(*) FROM \"TARSINEL.INTERFACE_ORCL\" WHERE STATUS = '$1'"; }
delivered() { rows_with_status X; }
marked() { [ "$(oracle "SELECT STATUS FROM \"TARSINEL.INTERFACE_ORCL\" WHERE DADOS = '$1'")" = X ]; }
firebird() { inside isql-fb -q /var/opt/velquor/velquor.fdb <<<"SET HEADING OFF; $1;" | tr -d ' \n'; }
stored() { firebird 'SELECT COUNT(DISTINCT DADOS) FROM TMP_INTEGRACAO'; }
stored_twice() { firebird 'SELECT COUNT(*) - COUNT(DISTINCT DADOS) FROM TMP_INTEGRACAO'; }
status_says() { prop StatusText | grep -q "$1"; }
stored_rows() { firebird 'SELECT COUNT(*) FROM TMP_INTEGRACAO'; }
# The node exporter's page, and one velquor_ figure of it (name with its labels).
scrape() { inside curl -sf http://127.0.0.1:9100/metrics; }
figure() { scrape | awk -v name="$1" '$1 == name { print $2 }'; }
figure_is() { [ "$(figure "$1")" = "$2" ]; }  # name, value
expect_figure() { figure_is "$1" "$2" || fail "the node exporter shows $1 $(figure "$1"), not $2"; }
add_rows() {  # count, prefix
  local sql="" i
  for i in $(seq "$1"); do
    sql+="INSERT INTO tarsinel.\"INTERFACE_ORCL\" (ACAO, DADOS, TIPO, VERSAO, STATUS) VALUES ('INS', '$2$i', 'CLIENTE', '2.0', 'A');"
  done
  "$standin/oracle-standin-db" "$merged/var/opt/velquor/oracle.db" <<<"$sql"
}
wait_for() {  # seconds, what, command...
  local seconds=$1 what=$2
  shift 2
  for _ in $(seq $((seconds * 5))); do "$@" && return 0; sleep 0.2; done
  fail "waited ${seconds}s for $what"
}

# Package scripts may start and stop services in the container as on an installed server, which
# a policy-rc.d of the machine's image (where there is one) forbids.
inside rm -f /usr/sbin/policy-rc.d

# Installed: the user, the settings readable by its group alone, the unit neither enabled nor started.
inside dpkg -i "${inside_debs[@]}" >/dev/null
inside id velquor >/dev/null || fail "no user velquor"
# The manual pages, found by man and shown without a warning; the unit names its page.
for page in "8 Velquor" "1 Velquorpanel"; do
  # shellcheck disable=SC2086 # section and name
  inside man -w $page >/dev/null || fail "man finds no page $page"
  # shellcheck disable=SC2086
  warnings=$(inside env MANWIDTH=120 man --warnings -E UTF-8 $page 2>&1 >/dev/null) || fail "man $page failed: $warnings"
  [ -z "$warnings" ] || fail "man $page warns: $warnings"
done
[ "$(prop Documentation)" = '"man:Velquor(8)"' ] || fail "the unit names no manual page: $(prop Documentation)"
[ "$(inside stat -c '%U:%G %a' /etc/opt/velquor/Velquor.ini)" = "root:velquor 640" ] || fail "settings not root:velquor 0640"
[ "$(inside systemctl is-enabled "$unit" || true)" = disabled ] || fail "the unit is enabled before any setup"
figures_link=/var/lib/prometheus/node-exporter/velquor.prom
[ "$(inside stat -c '%U %F' "$figures_link")" = "root symbolic link" ] || fail "no link of root at $figures_link"
[ "$(inside stat -c '%U:%G %a' /var/lib/prometheus/node-exporter/velquor)" = "velquor:velquor 755" ] ||
  fail "the figures' folder is not velquor's with mode 0755"
[ "$(prop ActiveState)" = inactive ] || fail "the service runs before any setup"
live=$(inside systemd-analyze security "$unit" 2>&1 | exposure)
echo "package test: exposure of the installed unit inside the container: $live"
awk -v e="$live" 'BEGIN { exit !(e != "" && e <= 1.1) }' || fail "exposure '$live' inside the container is above 1.1"
# The sandbox as systemd loaded it: no links, hard links or FIFOs made, nothing run from the
# service's folders (the passes below run under it).
for call in link linkat symlink symlinkat mknod mknodat; do
  grep -qw "$call" <<<"$(prop SystemCallFilter)" && fail "the service may call $call"
done
[ "$(prop NoExecPaths)" = "/var/opt/velquor -/var/lib/prometheus/node-exporter/velquor" ] ||
  fail "the service may run files of its folders: NoExecPaths=$(prop NoExecPaths)"

# The stand-in Oracle and an embedded Firebird database in the service's folder, a pass every 2 s
# (MINUTOS wraps in 32 bits to 2048 ms).
"$standin/oracle-standin-db" "$merged/var/opt/velquor/oracle.db" "$root/testing/oracle-standin/interface_tables.sql"
"$standin/oracle-standin-db" "$merged/var/opt/velquor/oracle.db" <<<'CREATE USER usuario IDENTIFIED BY senha;'
inside isql-fb -q -bail >/dev/null <<'SQL'
CREATE DATABASE '/var/opt/velquor/velquor.fdb' USER 'SYSDBA' DEFAULT CHARACTER SET ISO8859_1;
INPUT '/usr/share/velquor/tmp_integracao.sql';
INPUT '/usr/share/velquor/velquor_entregas.sql';
SQL
inside chown velquor:velquor /var/opt/velquor/oracle.db /var/opt/velquor/velquor.fdb
# The Oracle client outside the library path, where an Instant Client lies.
inside install -D -m 0644 /velquor-standin/libclntsh.so /opt/oracle-standin/libclntsh.so
write_settings() {  # over the sample settings of an install
  inside sh -c 'cat >/etc/opt/velquor/Velquor.ini' <<'INI'
[QVIntegracao]
ORACLE=/var/opt/velquor/oracle.db
UU=usuario
SS=senha
FIREBIRD=/var/opt/velquor/velquor.fdb
MINUTOS=0x94F536C0
INI
}
write_settings
# The figures where the sample settings put them, for the node exporter as Debian installs it.
inside grep "^ARQUIVO_METRICAS=$figures_link\$" /usr/share/velquor/Velquor.ini |
  inside sh -c 'cat >>/etc/opt/velquor/Velquor.ini' || fail "the sample settings name no $figures_link"
inside systemctl start prometheus-node-exporter

# The operator's check by hand, as the README says (the embedded database is the service's user's),
# finds the Oracle client as the packaged service does, from the package's unit and the drop-ins
# systemd applies, and names them: without the drop-in that names the client's folder both fail,
# with it both work.
as_service() { inside runuser -u velquor -- "$@"; }
# The unit as systemd names it (its first folder of units that holds it), the package's file.
fragment=$(prop FragmentPath)
[ "$(inside realpath "$fragment")" = "$(inside realpath "$unit_file")" ] ||
  fail "systemd loaded $unit from $fragment, not the package's $unit_file"
read_by_check="Oracle and Firebird clients found as the service finds them, with the values of $fragment"
check=$(as_service /opt/velquor/bin/Velquor /CHECK) && fail "/CHECK passes without the Oracle client's folder: $check"
[ "$(head -n 1 <<<"$check")" = "$read_by_check: ORACLE_HOME not set, LD_LIBRARY_PATH not set, FIREBIRD not set" ] ||
  fail "/CHECK did not read the package's unit: $(head -n 1 <<<"$check")"
grep -q '^FAIL  Oracle client library' <<<"$check" || fail "/CHECK found an Oracle client the service does not: $check"
inside systemctl start "$unit"
wait_for 60 "the service's pass without the Oracle client" status_says "connection failed"
expect_figure 'velquor_database_open{database="oracle"}' 0
expect_figure 'velquor_database_open{database="firebird"}' 0
inside systemctl stop "$unit"
dropin=/etc/systemd/system/$unit.d/oracle.conf
inside mkdir -p "${dropin%/*}"
inside sh -c "printf '[Service]\nEnvironment=LD_LIBRARY_PATH=/opt/oracle-standin\n' >$dropin"
inside systemctl daemon-reload
check=$(as_service /opt/velquor/bin/Velquor /CHECK) || fail "/CHECK fails with the drop-in: $check"
[ "$(head -n 1 <<<"$check")" = \
  "$read_by_check and its drop-in $dropin: ORACLE_HOME not set, LD_LIBRARY_PATH=/opt/oracle-standin, FIREBIRD not set" ] ||
  fail "/CHECK did not read the package's unit with its drop-in: $(head -n 1 <<<"$check")"
echo "package test: the service user's /CHECK read $(head -n 1 <<<"$check" | sed 's/.*values of \(.*\): .*/\1/')"
# A drop-in that names a folder of the service's user: root's /CHECK neither runs again with it nor
# loads the client from there, and names the folder.
inside install -d -o velquor -g velquor /var/opt/velquor/instantclient
inside install -o velquor -g velquor -m 0644 /velquor-standin/libclntsh.so /var/opt/velquor/instantclient/
planted=/etc/systemd/system/$unit.d/planted.conf
inside sh -c "printf '[Service]\nEnvironment=LD_LIBRARY_PATH=/var/opt/velquor/instantclient\n' >$planted"
inside systemctl daemon-reload
check=$(inside /opt/velquor/bin/Velquor /CHECK) && fail "/CHECK passes with a client folder of velquor: $check"
refusal="not loaded by root from /var/opt/velquor/instantclient (LD_LIBRARY_PATH), since user velquor can write /var/opt/velquor"
[[ "$(head -n 1 <<<"$check")" == "Oracle and Firebird clients NOT looked for as the service finds them ("*"): $refusal" ]] ||
  fail "/CHECK ran again with a client folder of velquor: $(head -n 1 <<<"$check")"
grep -qF "The Oracle client library could not be loaded: $refusal" <<<"$(grep '^FAIL  *Oracle client library ' <<<"$check")" ||
  fail "/CHECK did not refuse the client in a folder of velquor: $check"
inside rm -r "$planted" /var/opt/velquor/instantclient
inside systemctl daemon-reload
echo "package test: root's /CHECK refused a client folder of velquor: $refusal"

# The package's unit stays the service's: /INSTALL would hide it behind a root unit, /UNINSTALL
# would take its enabling away.
names_packaged_unit() {  # the refusal, what follows the unit's path in it
  local named
  named=$(sed -n "s|^The unit \(/.*/$unit\) $2.*|\1|p" <<<"${1//$'\r'/}")
  [ -n "$named" ] && [ "$(inside realpath "$named")" = "$(inside realpath "$unit_file")" ]
}
refusal=$(inside /opt/velquor/bin/Velquor /INSTALL 2>&1) && fail "/INSTALL went through beside the package's unit"
names_packaged_unit "$refusal" "is installed already" ||
  fail "/INSTALL refused otherwise than naming the package's unit: $refusal"
refusal=$(inside /opt/velquor/bin/Velquor /UNINSTALL 2>&1) && fail "/UNINSTALL went through beside the package's unit"
names_packaged_unit "$refusal" "is installed, which /UNINSTALL leaves alone" ||
  fail "/UNINSTALL refused otherwise than naming the package's unit: $refusal"
inside test ! -e "/etc/systemd/system/$unit" -a -f "$unit_file" || fail "/INSTALL or /UNINSTALL touched the units"

# Root opens no embedded database of the service's user, whose triggers would run as root: its
# /ONCE and /CHECK refuse it before the engine opens it, naming the command to run instead; the
# files root's /ONCE creates stay the service's. A pass with nothing to do, as the README says.
# Meanwhile the engine's default lock folder is one another local user made, with a link in it
# that a process locking there would follow.
inside rm -rf /tmp/firebird  # the one this script's isql-fb made
inside setpriv --reuid=nobody --regid=nogroup --clear-groups sh -c 'mkdir -m 0777 /tmp/firebird && ln -s /etc/shadow /tmp/firebird/fb_init'
shadow_was=$(inside stat -c '%U:%G %a' /etc/shadow)
refusal="The Firebird database /var/opt/velquor/velquor.fdb belongs to velquor: root does not open another user's\
 database through the embedded engine, which would run what that user put in it as root. Run it as that user:\
 runuser -u velquor -- /opt/velquor/bin/Velquor"
once=$(inside env LD_LIBRARY_PATH=/opt/oracle-standin /opt/velquor/bin/Velquor /ONCE 2>&1) && fail "a root /ONCE opened the service's database"
grep -qF "$refusal /ONCE" <<<"$once" || fail "root's /ONCE refused otherwise than naming the command to run: $once"
check=$(inside /opt/velquor/bin/Velquor /CHECK) && fail "root's /CHECK opened the service's database: $check"
grep -qF "$refusal /CHECK" <<<"$check" || fail "root's /CHECK refused otherwise than naming the command to run: $check"
for file in LogQVIntegracao.txt LogQVIntegracao.txt.lock Velquor.lock Velquor.entregas; do
  owner=$(inside stat -c %U "/var/opt/velquor/$file" 2>/dev/null || echo velquor)  # absent: nothing left behind
  [ "$owner" = velquor ] || fail "root left $file behind as its own"
done
as_service env LD_LIBRARY_PATH=/opt/oracle-standin /opt/velquor/bin/Velquor /ONCE || fail "a /ONCE of the service's user fails"
inside test -f /var/opt/velquor/LogQVIntegracao.txt || fail "the /ONCE by hand wrote no log"
[ "$(inside stat -c '%U:%G %a' /etc/shadow)" = "$shadow_was" ] || fail "the link in /tmp/firebird was followed"
inside rm -rf /tmp/firebird
echo "package test: root's /ONCE and /CHECK refused the service's embedded database, naming runuser -u velquor;" \
  "the /ONCE by hand passed beside a /tmp/firebird of another user, whose link no one followed"

# Started as the README says: the last pass in systemctl status.
add_rows 5 primeira-
inside systemctl enable --now "$unit" 2>/dev/null
status_shows() { prop StatusText | grep -q "last pass .*: 5 delivered"; }
wait_for 60 "the first pass in the status" status_shows
inside systemctl status "$unit" | grep -E 'Active:|Status:' | sed 's/^/  /'

# The figures as the node exporter serves them over HTTP, against the databases.
version=$(inside dpkg-query -W -f '${Version}' velquor)
expect_figure "velquor_build_info{version=\"$version\"}" 1
expect_figure velquor_delivered_rows_total "$(delivered)"
expect_figure velquor_pending_rows "$(rows_with_status A)"
expect_figure velquor_pending_error_rows 0
expect_figure velquor_failed_rows_total 0
expect_figure velquor_unsettled_journal_records 0
expect_figure 'velquor_database_open{database="oracle"}' 1
expect_figure 'velquor_database_open{database="firebird"}' 1
expect_figure 'node_textfile_scrape_error' 0
echo "package test: the service's figures read through prometheus-node-exporter's /metrics:"
scrape | grep '^velquor_' | sed 's/^/  /'

# A stop during a pass of 600 rows: the pass ends, every row delivered once, the unit stops clean.
# While the stop waits for the pass, the status says so, never that the service stopped.
add_rows 600 segunda-
pass_running() { [ "$(delivered)" -gt 5 ]; }
wait_for 60 "the pass of 600 rows" pass_running
at_stop=$(delivered)
inside systemctl stop --no-block "$unit"
waiting=""
stopped() {
  local text
  text=$(prop StatusText)
  case "$text" in
    "stopping; waiting for the pass to end: "*) waiting=$text ;;
    "stopped; pass since"*) fail "while the stop waits for the pass, the status says: $text" ;;
  esac
  [ "$(prop ActiveState)" = inactive ]
}
wait_for 300 "the end of the stop" stopped
[ "$at_stop" -lt 605 ] || fail "the pass had ended before the stop came"
[ -n "$waiting" ] || fail "the status never said that the stop waits for the pass"
echo "package test: while the stop waited for the pass, the status said: $waiting"
[ "$(delivered)" = 605 ] || fail "$(delivered) of 605 rows delivered after the stop"
[ "$(stored)" = 605 ] || fail "$(stored) distinct rows stored in Firebird, not 605"
[ "$(prop ActiveState) $(prop Result)" = "inactive success" ] || fail "the unit ended $(prop ActiveState) $(prop Result)"
echo "package test: stopped with $at_stop of 605 rows delivered; the pass ended with all 605 stored once, the unit inactive (success)"
# The figures the pass wrote as it ended after the stop.
expect_figure velquor_delivered_rows_total 605
expect_figure velquor_pending_rows 0
expect_figure velquor_pass_in_progress 0

# Oracle refuses the "X" of one row: its delivery stays unsettled over passes of the service, its
# proof in Firebird, while the next row's is settled; the journal (the walk's position alone) is
# compacted behind the package's link and with the program folder read-only. The same once more in
# a /ONCE by hand.
journal=$merged/var/opt/velquor/Velquor.entregas
# A new pending row (DADOS $1) whose "X" Oracle refuses until recusa_x is dropped; its ROWID in refused.
refuse_x() {
  "$standin/oracle-standin-db" "$merged/var/opt/velquor/oracle.db" <<SQL
CREATE TRIGGER recusa_x BEFORE UPDATE ON tarsinel."INTERFACE_ORCL" FOR EACH ROW
  WHEN NEW.DADOS = '$1' AND NEW.STATUS = 'X' BEGIN SELECT RAISE(ABORT, 'ORA-20001: X recusado'); END;
INSERT INTO tarsinel."INTERFACE_ORCL" (ACAO, DADOS, TIPO, VERSAO, STATUS) VALUES ('INS', '$1', 'CLIENTE', '2.0', 'A');
SQL
  refused=$(oracle "SELECT rowid FROM \"TARSINEL.INTERFACE_ORCL\" WHERE DADOS = '$1'")
}
refuse_x recusada
# The proofs of unsettled deliveries, their source rows' ROWIDs (read while no pass has the
# embedded database open); and whether a pass has found one it could not settle.
proofs() { firebird 'SELECT ROWID_ORIGEM FROM VELQUOR_ENTREGAS'; }
unsettled_seen() { grep -q ' Erro ao acertar entrega ' "$merged/var/opt/velquor/LogQVIntegracao.txt" 2>/dev/null; }
link_kept() {
  [ "$(inside readlink /opt/velquor/bin/Velquor.entregas)" = /var/opt/velquor/Velquor.entregas ] ||
    fail "$1: /opt/velquor/bin/Velquor.entregas is no longer the package's link into /var/opt/velquor"
  [ "$(inside stat -c %U /var/opt/velquor/Velquor.entregas)" = velquor ] || fail "$1: the journal is no longer the service's"
  inside test ! -e /var/opt/velquor/Velquor.entregas.tmp -a ! -e /opt/velquor/bin/Velquor.entregas.tmp ||
    fail "$1: the compaction left its temporary file"
}
inside systemctl start "$unit"
wait_for 60 "a pass that finds the delivery of the row whose \"X\" Oracle refuses unsettled" unsettled_seen
add_rows 1 seguinte-
wait_for 60 "the row after it delivered" marked seguinte-1
wait_for 30 "the unsettled delivery in the figures" figure_is velquor_unsettled_journal_records 1
inside systemctl stop "$unit"
[ "$(proofs)" = "$refused" ] || fail "the proofs in Firebird are '$(proofs)', not the refused row's alone"
link_kept "the service's compaction"
add_rows 1 raiz-
as_service env LD_LIBRARY_PATH=/opt/oracle-standin /opt/velquor/bin/Velquor /ONCE || fail "a /ONCE by hand with an unsettled delivery fails"
marked raiz-1 || fail "the /ONCE by hand did not deliver the row after the unsettled one"
[ "$(proofs)" = "$refused" ] || fail "after the /ONCE by hand the proofs in Firebird are '$(proofs)'"
link_kept "the compaction of a /ONCE by hand"
# Oracle takes the "X" again: the delivery is settled, its proof goes, nothing stored twice.
oracle "DROP TRIGGER recusa_x"
inside systemctl start "$unit"
wait_for 60 "the refused row settled" marked recusada
wait_for 30 "the settled delivery in the figures" figure_is velquor_settled_journal_records_total 1
expect_figure velquor_unsettled_journal_records 0
inside systemctl stop "$unit"
[ -z "$(proofs)" ] || fail "proofs left in Firebird after the settlement: $(proofs)"
[ "$(stored_twice)" = 0 ] || fail "$(stored_twice) rows stored twice"
echo "package test: a delivery kept unsettled over passes of the service and of a /ONCE by hand, its proof in Firebird," \
  "the journal compacted behind the package's link, then settled"

# Supervision: a service killed (SIGKILL), or stopped (SIGSTOP) so that its watchdog falls silent,
# during a pass is started again by systemd, and every row is then stored once. For the test
# alone, a drop-in shortens the watchdog to 3 s and the restart delay to 1 s. The signal strikes
# mid-pass whatever the machine's speed: the test holds the stand-in Oracle's write lock from
# before the service starts, so that the pass, which reads its rows and stores the first in
# Firebird, waits at that row's "X" (a change waits for the lock without limit, but for the call
# limit of 2 minutes) until the signal has struck; the lock goes then.
inside mkdir -p "/etc/systemd/system/$unit.d"
inside sh -c "printf '[Service]\nWatchdogSec=3\nRestartSec=1\n' >/etc/systemd/system/$unit.d/short-watchdog.conf"
inside systemctl daemon-reload
hold_oracle_lock() {
  coproc oracle_lock { sqlite3 "$merged/var/opt/velquor/oracle.db"; }
  printf '.timeout 5000\nBEGIN IMMEDIATE;\nSELECT %s;\n' "'held'" >&"${oracle_lock[1]}"
  local said=""
  read -r -t 30 said <&"${oracle_lock[0]}" || true
  [ "$said" = held ] || fail "the stand-in Oracle's write lock could not be taken: '$said'"
}
release_oracle_lock() {
  # shellcheck disable=SC2154  # set by coproc
  local pid=$oracle_lock_PID
  printf 'ROLLBACK;\n.quit\n' >&"${oracle_lock[1]}"
  wait "$pid"
}
total=$(delivered)
for signal in KILL STOP; do
  add_rows 600 "$signal-"
  before=$(delivered)
  total=$((total + 600))
  hold_oracle_lock
  inside systemctl start "$unit"
  pass_running() { status_says "^running; pass since "; }
  wait_for 60 "a pass of the rows for SIG$signal" pass_running
  pid=$(prop MainPID)
  restarts=$(prop NRestarts)
  signalled_at=$(date +%s.%N)
  inside kill -s "$signal" "$pid"
  # Struck mid-pass: the pass was at work just before and none of its rows' "X" can have been
  # posted, nor can the pass have ended, while the lock was held.
  struck_in=$(prop StatusText)
  at_signal=$(delivered)
  pending_at_signal=$(rows_with_status A)
  release_oracle_lock
  [[ "$struck_in" == "running; pass since "* ]] || fail "SIG$signal struck outside a pass: the status said '$struck_in'"
  [ "$at_signal" = "$before" ] && [ "$pending_at_signal" = 600 ] ||
    fail "SIG$signal struck after the pass had moved on: $at_signal of $total rows delivered, $pending_at_signal pending"
  restarted() { [ "$(prop NRestarts)" -gt "$restarts" ] && [ "$(prop ActiveState)" = active ] && [ "$(prop MainPID)" != "$pid" ]; }
  wait_for 60 "a restart after SIG$signal" restarted
  restart_took=$(awk -v a="$signalled_at" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
  all_delivered() { [ "$(delivered)" = "$total" ]; }
  wait_for 120 "every row after SIG$signal" all_delivered
  inside systemctl stop "$unit"  # the embedded database is the service's while it runs
  [ "$(stored)" = "$total" ] && [ "$(stored_rows)" = "$total" ] ||
    fail "after SIG$signal: $(stored_rows) rows stored in Firebird, $(stored) distinct, not $total"
  echo "package test: SIG$signal mid-pass ('$struck_in'; $pending_at_signal of its 600 rows pending," \
    "the pass waiting for the \"X\" of its first): restarted by systemd ${restart_took}s later, all $total stored once"
done
inside journalctl --no-pager -u "$unit" >"$scratch/journal.txt"
grep -q 'Watchdog timeout' "$scratch/journal.txt" || fail "no watchdog timeout in the journal after SIGSTOP"
inside rm "/etc/systemd/system/$unit.d/short-watchdog.conf"
inside systemctl daemon-reload

# An administrator's restarts are no failures: more of them than the start limit's 5 within its
# 10 minutes (after the starts above) leave the service running, each clean stop clearing the count.
inside systemctl start "$unit"
for round in $(seq 7); do
  inside systemctl restart "$unit" || fail "the administrator's restart $round was refused: $(prop Result)"
done
[ "$(prop ActiveState)" = active ] || fail "7 restarts by hand left the unit $(prop ActiveState) $(prop Result)"
inside systemctl stop "$unit"
echo "package test: 7 restarts by hand in a row under the packaged start limit, the service running after each"

# The start limit: a service that keeps failing is given up, and systemctl status then shows the
# result of its last failure (signal, for a kill), not start-limit-hit, beside the last status the
# service sent, as the README says. For the test alone, a drop-in lowers the limit to 2 starts.
# Only the starts since the last clean stop count: a restart by hand between the kills clears them.
inside sh -c "printf '[Unit]\nStartLimitBurst=2\n[Service]\nRestartSec=1\n' >/etc/systemd/system/$unit.d/short-start-limit.conf"
inside systemctl daemon-reload
inside systemctl reset-failed "$unit"  # the earlier starts count no more
inside systemctl start "$unit"
restarted() { [ "$(prop ActiveState)" = active ] && [ "$(prop MainPID)" != "$pid" ] && [ "$(prop MainPID)" != 0 ]; }
pid=$(prop MainPID)
inside kill -s KILL "$pid"
wait_for 60 "a restart after the first SIGKILL" restarted
inside systemctl restart "$unit" || fail "the restart by hand after a kill and a restart was refused: $(prop Result)"
pid=$(prop MainPID)
inside kill -s KILL "$pid"
wait_for 60 "a restart after the SIGKILL that followed the restart by hand" restarted
inside kill -s KILL "$(prop MainPID)"
given_up() { [ "$(prop ActiveState)" = failed ]; }
wait_for 60 "the start limit after the second SIGKILL since the restart by hand" given_up
inside systemctl status --no-pager "$unit" >"$scratch/status.txt" || true
grep -q 'Active: failed (Result: signal)' "$scratch/status.txt" || fail "after the start limit: $(cat "$scratch/status.txt")"
grep -q 'Status: "running' "$scratch/status.txt" || fail "no last status after the start limit: $(cat "$scratch/status.txt")"
inside journalctl --no-pager -u "$unit" | grep -q 'Start request repeated too quickly' ||
  fail "no start limit in the journal"
inside rm "/etc/systemd/system/$unit.d/short-start-limit.conf"
inside systemctl daemon-reload
inside systemctl reset-failed "$unit"
echo "package test: the start limit leaves the unit failed (Result: signal) beside its last status"

# An upgrade restarts the running service and keeps the settings.
inside systemctl start "$unit"
before=$(prop MainPID)
inside dpkg -i "${inside_debs[@]}" >/dev/null
[ "$(prop ActiveState)" = active ] && [ "$(prop MainPID)" != "$before" ] || fail "the upgrade did not restart the service"
inside grep -q '^UU=usuario' /etc/opt/velquor/Velquor.ini || fail "the upgrade changed the settings"

# Removal stops and disables it and keeps settings and log; purge takes them, not the user.
inside dpkg -r velquor-panel velquor >/dev/null
[ "$(prop ActiveState)" = inactive ] || fail "removal left the service running"
[ -z "$(inside find /etc/systemd/system -name "$unit")" ] || fail "removal left the unit enabled"
inside test -f /etc/opt/velquor/Velquor.ini || fail "removal took the settings"
inside test -f /var/opt/velquor/LogQVIntegracao.txt || fail "removal took the log"
[ -z "$(scrape | grep '^velquor_' || true)" ] || fail "the node exporter still shows the figures of the removed service"
inside sh -c 'echo "A 1 1" >/var/opt/velquor/Velquor.entregas.tmp'  # a compaction cut short
inside dpkg -P velquor >/dev/null
inside test ! -e /etc/opt/velquor || fail "purge left the settings"
for file in LogQVIntegracao.txt LogQVIntegracao.txt.lock Velquor.lock Velquor.entregas Velquor.entregas.tmp; do
  inside test ! -e "/var/opt/velquor/$file" || fail "purge left $file"
done
inside test -f /var/opt/velquor/velquor.fdb || fail "purge took the database"
inside test ! -e /var/lib/prometheus/node-exporter/velquor || fail "purge left the figures"
inside test ! -e /opt/velquor || fail "purge left /opt/velquor: $(inside find /opt/velquor)"
inside id velquor >/dev/null || fail "purge took the user"

# A purge after a SIGKILL during a pass: the proofs of the deliveries it left unsettled are in
# Firebird, so the purge takes every file of the host, and the next install's first pass settles
# them: no row is stored twice. Oracle refuses the "X" of one row, so that its delivery is
# unsettled whenever in the pass the kill comes; a drop-in of the test alone keeps systemd from
# starting the service again, whose passes would settle what the kill left.
inside dpkg -i "${inside_debs[@]}" >/dev/null
write_settings
inside sh -c "printf '[Service]\nRestart=no\n' >/etc/systemd/system/$unit.d/no-restart.conf"
inside systemctl daemon-reload
inside rm -f /var/opt/velquor/LogQVIntegracao.txt
refuse_x antes-da-purga
add_rows 600 purga-
before=$(delivered)
inside systemctl start "$unit"
killable() { unsettled_seen && [ "$(delivered)" -gt "$before" ]; }
wait_for 60 "a pass delivering rows after the unsettled delivery of the row whose \"X\" Oracle refuses" killable
inside kill -s KILL "$(prop MainPID)"
at_kill=$(delivered)
killed() { [ "$(prop ActiveState)" != active ]; }
wait_for 30 "the service's end after SIGKILL" killed
inside rm "/etc/systemd/system/$unit.d/no-restart.conf"
inside systemctl daemon-reload
inside systemctl reset-failed "$unit"
oracle "DROP TRIGGER recusa_x"
left_open=$(proofs | grep -c . || true)  # one ROWID a line: isql's rows, blanks taken out
[ "$left_open" -ge 1 ] || fail "no proof of the refused row's delivery in Firebird"
purged=$(inside dpkg -P velquor-panel velquor 2>&1) || fail "purge with unsettled deliveries fails: $purged"
for file in LogQVIntegracao.txt Velquor.entregas Velquor.entregas.tmp; do
  inside test ! -e "/var/opt/velquor/$file" || fail "purge left $file: $purged"
done
inside test ! -e /etc/opt/velquor -a ! -e /opt/velquor || fail "purge left files"
inside dpkg -i "${inside_debs[@]}" >/dev/null
write_settings
as_service env LD_LIBRARY_PATH=/opt/oracle-standin /opt/velquor/bin/Velquor /ONCE || fail "the first pass after the reinstall fails"
marked antes-da-purga || fail "the first pass after the reinstall did not settle the unsettled delivery"
LC_ALL=C grep -q $'Entrega j\xe1 gravada no Firebird' "$merged/var/opt/velquor/LogQVIntegracao.txt" ||  # the log is Windows-1252
  fail "the first pass after the reinstall logged no settled delivery"
[ "$(rows_with_status A)" = 0 ] || fail "$(rows_with_status A) rows still pending after the reinstall's pass"
[ "$(stored_twice)" = 0 ] || fail "$(stored_twice) rows stored twice after a purge with unsettled deliveries"
[ "$(stored)" = "$(oracle 'SELECT COUNT(*) FROM "TARSINEL.INTERFACE_ORCL"')" ] ||
  fail "$(stored) distinct rows stored, not every row of Oracle"
[ -z "$(proofs)" ] || fail "the reinstall's pass left proofs in Firebird: $(proofs)"
echo "package test: SIGKILL with $((at_kill - before)) of 600 rows delivered and the proof of the refused row in" \
  "Firebird; purge took the host's files, the reinstall's first pass settled it: every row X, none stored twice"

# An older version's journal left with an open record (its row stored, its "X" never posted): the
# purge keeps it and says so, the reinstall gives it back to the service's user (also when the
# user was made anew with another id), and the first pass settles it: the row X, stored once.
add_rows 1 antiga-
older_rowid=$(oracle "SELECT rowid FROM \"TARSINEL.INTERFACE_ORCL\" WHERE DADOS = 'antiga-1'")
older_nrecno=$(firebird "INSERT INTO TMP_INTEGRACAO (ACAO, DADOS, TIPO, VERSAO, STATUS) VALUES ('INS', 'antiga-1', 'CLIENTE', '2.0', 'PROCESSAR') RETURNING NRECNO")
inside sh -c "printf 'C %s %s\n' '$older_nrecno' '$older_rowid' >/var/opt/velquor/Velquor.entregas"
purged=$(inside dpkg -P velquor-panel velquor 2>&1) || fail "purge with an older version's open record fails: $purged"
grep -qxF "velquor: /var/opt/velquor/Velquor.entregas kept: it holds 1 delivery not yet settled;\
 the next install's first pass settles them" <<<"$purged" || fail "purge did not say it kept the journal: $purged"
inside chown 4242:4242 /var/opt/velquor/Velquor.entregas
inside chmod 0644 /var/opt/velquor/Velquor.entregas
inside dpkg -i "${inside_debs[@]}" >/dev/null
[ "$(inside stat -c '%U:%G %a' /var/opt/velquor/Velquor.entregas)" = "velquor:velquor 600" ] ||
  fail "the reinstall left the kept journal $(inside stat -c '%U:%G %a' /var/opt/velquor/Velquor.entregas)"
link_kept "the reinstall"
write_settings
as_service env LD_LIBRARY_PATH=/opt/oracle-standin /opt/velquor/bin/Velquor /ONCE || fail "the pass after the reinstall fails"
marked antiga-1 || fail "the pass after the reinstall did not settle the older version's record"
[ "$(stored_twice)" = 0 ] || fail "$(stored_twice) rows stored twice after the older version's record"
[ -z "$(tr -d '\0' 2>/dev/null <"$journal" | grep -v '^P ')" ] || fail "the journal still holds a delivery record"
echo "package test: an older version's open record: purge kept the journal and said so, the reinstall gave it" \
  "back to velquor, its first pass settled it, stored once"

# A process of the service's user during configure: it swaps a link to /etc/shadow in for the
# figures' file as soon as the postinst creates it, and for the kept journal as soon as the
# postinst gives it back, over rounds of the installed postinst; /etc/shadow keeps its owner and
# mode.
as_velquor() { inside setpriv --reuid=velquor --regid=velquor --clear-groups "$@"; }
shadow_before=$(inside stat -c '%U:%G %a' /etc/shadow)
figures_file=/var/lib/prometheus/node-exporter/velquor/velquor.prom
as_velquor perl -e '
  my ($figures, $journal) = @ARGV;
  my $until = time + 600;
  while (! -e "/tmp/stop-swapping" && time < $until) {
    for my $file ($figures, $journal) {
      my @status = lstat $file;
      next unless @status && -f _ && $status[4] == $<;
      symlink("/etc/shadow", "$file.swap") and rename("$file.swap", $file);
    }
  }' "$figures_file" /var/opt/velquor/Velquor.entregas &
swapper=$!
postinst_version=$(inside dpkg-query -W -f '${Version}' velquor)
for round in $(seq 20); do
  inside rm -f "$figures_file" /var/opt/velquor/Velquor.entregas
  inside sh -c 'printf "P AAAAAAAAAAAAAAAAAA\n" >/var/opt/velquor/Velquor.entregas'
  inside chown 4242:4242 /var/opt/velquor/Velquor.entregas
  inside chmod 0644 /var/opt/velquor/Velquor.entregas
  inside /var/lib/dpkg/info/velquor.postinst configure "$postinst_version" >/dev/null 2>&1 ||
    fail "the postinst failed in round $round with a process of velquor swapping links"
  [ "$(inside stat -c '%U:%G %a' /etc/shadow)" = "$shadow_before" ] ||
    fail "round $round of the postinst made /etc/shadow $(inside stat -c '%U:%G %a' /etc/shadow), not $shadow_before"
done
inside touch /tmp/stop-swapping
wait "$swapper"
inside rm -f "$figures_file" /var/opt/velquor/Velquor.entregas
inside /var/lib/dpkg/info/velquor.postinst configure "$postinst_version" >/dev/null
[ "$(inside stat -c '%U:%G %a %F' "$figures_file")" = "velquor:velquor 644 regular empty file" ] ||
  fail "the postinst made the figures' file $(inside stat -c '%U:%G %a %F' "$figures_file")"
echo "package test: 20 rounds of the postinst with a process of velquor swapping links in: /etc/shadow stays $shadow_before"

# A journal the purge cannot read quickly: a FIFO with no writer, and a sparse file of a terabyte
# behind an open record. The purge keeps it, says so, and ends.
purge_keeps() {  # what was planted
  local started purged took
  started=$(date +%s)
  purged=$(inside timeout 300 dpkg -P velquor-panel velquor 2>&1) || fail "purge with $1 as the journal fails: $purged"
  took=$(($(date +%s) - started))
  [ "$took" -lt 120 ] || fail "purge with $1 as the journal took ${took}s"
  grep -q '^velquor: /var/opt/velquor/Velquor.entregas kept: ' <<<"$purged" ||
    fail "purge with $1 as the journal did not say it kept it: $purged"
  inside test ! -e /etc/opt/velquor -a ! -e /opt/velquor || fail "purge with $1 as the journal left files"
  echo "package test: purge with $1 as the journal ended in ${took}s: $(grep -F 'Velquor.entregas kept' <<<"$purged")"
}
inside rm -f /var/opt/velquor/Velquor.entregas
as_velquor mkfifo -m 0600 /var/opt/velquor/Velquor.entregas
purge_keeps "a FIFO"
inside test -p /var/opt/velquor/Velquor.entregas || fail "purge did not keep the FIFO"
inside dpkg -i "${inside_debs[@]}" >/dev/null
inside rm -f /var/opt/velquor/Velquor.entregas
as_velquor sh -c 'printf "C 1 AAAAAAAAAAAAAAAAAA\n" >/var/opt/velquor/Velquor.entregas'
as_velquor truncate -s 1T /var/opt/velquor/Velquor.entregas
purge_keeps "a sparse file of 1 TiB"
[ "$(inside stat -c %s /var/opt/velquor/Velquor.entregas)" = $((1 << 40)) ] || fail "purge did not keep the sparse journal"
inside rm -f /var/opt/velquor/Velquor.entregas

# Purge whatever of its folders an administrator removed already.
inside dpkg -i "${inside_debs[@]}" >/dev/null
inside rm -rf /var/opt/velquor
inside dpkg -P velquor-panel velquor >/dev/null || fail "purge fails without /var/opt/velquor"
inside test ! -e /etc/opt/velquor -a ! -e /opt/velquor || fail "purge without /var/opt/velquor left files"
echo "package test: built, lintian-clean, exposure $shipped; under systemd: installed with its manual pages, checked as the service finds" \
  "its clients, /INSTALL refused, a pass in the status and in the node exporter's figures, a stop during" \
  "a pass, a delivery kept unsettled, restarts after SIGKILL and SIGSTOP mid-pass, restarts by hand past the start" \
  "limit's burst, the start limit, upgrade, removal and purge, a purge" \
  "after a kill whose unsettled delivery the reinstall settles from Firebird"
