#!/usr/bin/env bash
# Builds the Debian packages from a build without the test stack, checks them with lintian,
# installs them, runs /CHECK and one /ONCE pass from /opt/velquor/bin against the Oracle stand-in
# (build/oracle-standin, from scripts/build.sh) and an embedded Firebird database, then removes
# them and makes sure the settings and the log stayed. Run as root, from scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
unset FIREBIRD  # a stray value breaks Firebird's character sets
root=$PWD
bin=/opt/velquor/bin
standin=$root/build/oracle-standin

if dpkg-query -W -f='${Status}' velquor 2>/dev/null | grep -q 'install ok installed' || [ -e "$bin" ]; then
  echo "package test: velquor is installed here already; not touching it" >&2
  exit 1
fi

cmake -S . -B build-package -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DCMAKE_INSTALL_PREFIX=/opt/velquor >/dev/null
cmake --build build-package -j"$(nproc)"
rm -f build-package/*.deb
(cd build-package && cpack -G DEB >/dev/null)
lintian --fail-on error build-package/*.deb

work=$(mktemp -d /tmp/velquor-package.XXXXXX)
cleanup() {
  dpkg -r velquor-panel velquor >/dev/null 2>&1 || true
  rm -rf "$work" /opt/velquor
}
trap cleanup EXIT
dpkg -i build-package/velquor_*.deb build-package/velquor-panel_*.deb

# The stand-in Oracle with one pending row; an embedded Firebird database from the installed schema.
"$standin/oracle-standin-db" "$work/oracle.db" testing/oracle-standin/interface_tables.sql
"$standin/oracle-standin-db" "$work/oracle.db" <<'SQL'
CREATE USER usuario IDENTIFIED BY senha;
INSERT INTO tarsinel."INTERFACE_ORCL" (ACAO, DADOS, TIPO, VERSAO, STATUS) VALUES ('INS', 'pacote', 'CLIENTE', '2.0', 'A');
SQL
isql-fb -q -bail <<SQL
CREATE DATABASE '$work/velquor.fdb' USER 'SYSDBA' DEFAULT CHARACTER SET ISO8859_1;
INPUT '/usr/share/velquor/tmp_integracao.sql';
SQL
install -m 0600 /usr/share/velquor/Velquor.ini "$bin/Velquor.ini"
sed -i -e "s|^ORACLE=.*|ORACLE=$work/oracle.db|" -e 's|^UU=.*|UU=usuario|' -e 's|^SS=.*|SS=senha|' \
  -e "s|^FIREBIRD=.*|FIREBIRD=$work/velquor.fdb|" "$bin/Velquor.ini"

LD_LIBRARY_PATH=$standin "$bin/Velquor" /CHECK
LD_LIBRARY_PATH=$standin "$bin/Velquor" /ONCE
delivered=$(sqlite3 "$work/oracle.db" 'SELECT STATUS FROM "TARSINEL.INTERFACE_ORCL"')
stored=$(isql-fb -q "$work/velquor.fdb" <<<'SET HEADING OFF; SELECT DADOS FROM TMP_INTEGRACAO;' | tr -d ' \n')
if [ "$delivered" != X ] || [ "$stored" != pacote ]; then
  echo "package test: the pass from $bin did not deliver the row (status '$delivered', stored '$stored')" >&2
  exit 1
fi

dpkg -r velquor-panel velquor
for kept in "$bin/Velquor.ini" "$bin/LogQVIntegracao.txt"; do
  [ -f "$kept" ] || { echo "package test: removing the package took $kept" >&2; exit 1; }
done
[ ! -e "$bin/Velquor" ] || { echo "package test: $bin/Velquor is still there" >&2; exit 1; }
echo "package test: built, lintian-clean, installed, one pass delivered, removed (settings and log kept)"
