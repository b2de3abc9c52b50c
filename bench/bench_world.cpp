#include "bench/bench_world.h"

#include <chrono>
#include <optional>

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

int RunBareLoop(World& world, bool with_proofs) {
  const CamposConfiguracao settings = LerConfiguracao(world.folder.File("Velquor.ini"));
  oracle::OracleDriverLink link;
  oracle::OracleConnection connection(link);
  oracle::SetLoginParams(connection, settings.CAMINHO_ORACLE, settings.USUARIO_ORACLE,
                         settings.SENHA_ORACLE);
  oracle::OracleQuery query(connection);
  query.SetSql(settings.SQL_ORACLE);  // the walk from its first row
  query.Open();
  firebird::FirebirdDatabase database;
  database.SetDatabaseName(settings.CAMINHO_FIREBIRD);
  database.SetLogin(settings.USUARIO_FIREBIRD, settings.SENHA_FIREBIRD);
  database.SetCharacterSet("ISO8859_1");
  firebird::FirebirdTransaction transaction(database);
  firebird::TmpIntegracaoTable table(transaction);
  table.Open();
  std::optional<firebird::DeliveryProof> marked;  // the last row's proof, dropped with the next commit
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
    const firebird::DeliveryProof proof{query.RowId(), DeliveryFingerprint({row.ACAO, row.DADOS, row.TIPO, row.VERSAO}),
                                        nrecno};
    if (with_proofs) {
      table.PostProof(proof);
      if (marked) table.DropProof(*marked);
    }
    transaction.Commit();
    table.Open();
    query.Edit();
    query.SetField("STATUS", "X");
    query.Post();
    marked = proof;
  }
  if (with_proofs && marked) {
    table.DropProof(*marked);
    transaction.Commit();
  }
  database.Close();
  connection.Close();
  return moved;
}

}  // namespace velquor::bench
