#!/usr/bin/env bash
# The main job on a fresh machine: install, build, then one integration pass in ./demo.
# Oracle is played by the SQLite-backed stand-in client library of the tests (there is no
# Oracle server on Debian); Firebird is a real database file opened through the embedded engine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# Only what the demo runs: the programs and the Oracle stand-in (the tests build in scripts/test.sh).
bash scripts/build.sh Velquor Velquorpanel velquor_oracle_standin oracle-standin-db
unset FIREBIRD  # a stray value breaks Firebird's character sets

root=$PWD
demo=$root/demo
standin=$root/build/oracle-standin
rm -rf "$demo"
mkdir -p "$demo/oracle"

# The programs read Velquor.ini and write their log beside themselves, and look for the Oracle
# client library there first: the demo folder gets the programs and the stand-in library.
cp build/bin/Velquor "$demo/"
[ -x build/bin/Velquorpanel ] && cp build/bin/Velquorpanel "$demo/"
ln -s "$standin/libclntsh.so" "$demo/libclntsh.so"

# Oracle: connect identifier "velquor" resolves to $demo/oracle/velquor.db through TNS.
"$standin/oracle-standin-db" "$demo/oracle/velquor.db" testing/oracle-standin/interface_tables.sql
long=$(printf 'L%.0s' $(seq 501))
"$standin/oracle-standin-db" "$demo/oracle/velquor.db" <<SQL
CREATE USER usuario IDENTIFIED BY senha;
INSERT INTO tarsinel."INTERFACE_ORCL" (ACAO, DADOS, TIPO, VERSAO, STATUS) VALUES ('INS', 'cliente 1001;José da Conceição', 'CLIENTE', '2.0', 'A');
INSERT INTO tarsinel."INTERFACE_ORCL" (ACAO, DADOS, TIPO, VERSAO, STATUS) VALUES ('INS', '$long', 'PEDIDO', '2.0', 'A');
INSERT INTO tarsinel."INTERFACE_ORCL" (ACAO, DADOS, TIPO, VERSAO, STATUS) VALUES ('UPD', 'produto 77;Feijão 1kg', 'PRODUTO', '2.0', 'A');
INSERT INTO tarsinel."INTERFACE_ORCL" (ACAO, DADOS, TIPO, VERSAO, STATUS) VALUES ('DEL', 'entregue antes', 'PRODUTO', '1.0', 'X');
INSERT INTO USUARIO.TMP_INTEGRACAO (ACAO, DADOS, TIPO, VERSAO, STATUS) VALUES ('INS', 'linha de exemplo', 'CLIENTE', '2.0', 'PROCESSAR');
SQL

# Firebird: a database file made from the schema, opened without a server.
isql-fb -q -bail <<SQL
CREATE DATABASE '$demo/velquor.fdb' USER 'SYSDBA' DEFAULT CHARACTER SET ISO8859_1;
INPUT '$root/schema/tmp_integracao.sql';
INPUT '$root/schema/velquor_entregas.sql';
SQL

printf '[QVIntegracao]\r\nORACLE=velquor\r\nUU=usuario\r\nSS=senha\r\nFIREBIRD=%s\r\nMINUTOS=5\r\nTNS=%s\r\n' \
  "$demo/velquor.fdb" "$demo/oracle" >"$demo/Velquor.ini"
chmod 0600 "$demo/Velquor.ini"

status=0
"$demo/Velquor" /ONCE || status=$?

echo
echo "== Activity log ($demo/LogQVIntegracao.txt)"
iconv -f WINDOWS-1252 -t UTF-8 "$demo/LogQVIntegracao.txt" | tr -d '\r'
echo
echo "== Firebird: TMP_INTEGRACAO ($demo/velquor.fdb)"
isql-fb -q -ch UTF8 "$demo/velquor.fdb" <<'SQL'
SET LIST ON;
SELECT NRECNO, ACAO, DADOS, DATA, HORA, TIPO, VERSAO, STATUS FROM TMP_INTEGRACAO ORDER BY NRECNO;
SQL
echo
echo "== Oracle stand-in: tarsinel.\"INTERFACE_ORCL\" ($demo/oracle/velquor.db)"
sqlite3 -line "$demo/oracle/velquor.db" \
  'SELECT ACAO, substr(DADOS, 1, 40) AS DADOS, TIPO, STATUS, ERRO FROM "TARSINEL.INTERFACE_ORCL" ORDER BY rowid'
echo
echo "Velquor /ONCE ended with exit code $status (3: some rows failed, here the one too long for DADOS)."
echo "The demo's settings, log and databases are in $demo;"
echo "run $demo/Velquorpanel there to test both connections and preview the stand-in table."
# The row too long for DADOS fails on purpose: exit code 3 is the demo at work.
[ "$status" = 3 ] && status=0
exit "$status"
