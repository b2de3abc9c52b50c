#include "bench/bench_world.h"

#include <chrono>

#include "integration/log/date_time_text.h"
#include "integration/pass/delivery_fingerprint.h"
#include "integration/pass/integration_pass.h"

namespace velquor::bench {

World::World(int rows) {
  oracle.RunFile(std::string(VELQUOR_SOURCE_DIR) + "/testing/oracle-standin/interface_tables.sql");
  std::string script = "CREATE USER velquor IDENTIFIED BY senha;\n";
  for (int i = 0; i < rows; ++i)
    script += std::string("INSERT INTO ") + kTable + " (ACAO, DADOS, TIPO, VERSAO, STATUS) VALUES ('INS', '" +
              std::string(200, 'd') + "', 'PEDIDO', '2.0', 'A');\n";
  oracle.Run(script);
  testing::WriteFileBytes(folder.File("Velquor.ini"),
                          "[QVIntegracao]\r\nORACLE=" + oracle_file + "\r\nUU=velquor\r\nSS=senha\r\n"
                          "FIREBIRD=" + firebird.ServerPath() + "\r\n");
}

void World::MakePendingAgain() { oracle.Run(std::string("UPDATE ") + kTable + " SET STATUS = 'A'"); }

int World::Pending() {
  return std::stoi(
      oracle.Query("SELECT count(*) FROM \"TARSINEL.INTERFACE_ORCL\" WHERE STATUS = 'A'").at(0).at(0).value());
}

int RunBareLoop(World& world, std::optional<DeliveryJournal::Sync> journal_sync) {
  const CamposConfiguracao settings = LerConfiguracao(world.folder.File("Velquor.ini"));
  oracle::OracleDriverLink link;
  oracle::OracleConnection connection(link);
  oracle::SetLoginParams(connection, settings.CAMINHO_ORACLE, settings.USUARIO_ORACLE,
                         settings.SENHA_ORACLE);
  oracle::OracleQuery query(connection);
  query.SetSql(settings.SQL_ORACLE);
  query.SetParameters({""});  // the walk from its first row
  query.Open();
  firebird::FirebirdDatabase database;
  database.SetDatabaseName(settings.CAMINHO_FIREBIRD);
  database.SetLogin(settings.USUARIO_FIREBIRD, settings.SENHA_FIREBIRD);
  database.SetCharacterSet("ISO8859_1");
  firebird::FirebirdTransaction transaction(database);
  firebird::TmpIntegracaoTable table(transaction);
  table.Open();
  std::optional<DeliveryJournal> journal;
  if (journal_sync) journal.emplace(world.folder.path(), *journal_sync);
  int moved = 0;
  for (query.First(); !query.Eof(); query.Next(), ++moved) {
    firebird::TargetRow row;
    row.ACAO = query.FieldAsString("ACAO");
    row.DADOS = query.FieldAsString("DADOS");
    row.DATA = row.HORA = ToLocal(std::chrono::system_clock::now());
    row.TIPO = query.FieldAsString("TIPO");
    row.VERSAO = query.FieldAsString("VERSAO");
    row.STATUS = "PROCESSAR";
    table.Append();
    const int64_t nrecno = table.Post(row);
    if (journal) journal->Record({query.RowId(), nrecno, DeliveryFingerprint({row.ACAO, row.DADOS, row.TIPO, row.VERSAO})});
    transaction.Commit();
    if (journal) journal->MarkCommitted(query.RowId());
    table.Open();
    query.Edit();
    query.SetField("STATUS", "X");
    query.Post();
    if (journal) journal->Settle(query.RowId());
  }
  if (journal) journal->Compact();
  database.Close();
  connection.Close();
  return moved;
}

}  // namespace velquor::bench
