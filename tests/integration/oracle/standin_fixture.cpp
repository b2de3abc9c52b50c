#include "tests/integration/oracle/standin_fixture.h"

namespace velquor::oracle {

std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

StandinTest::StandinTest() {
  db.RunFile(std::string(VELQUOR_ORACLE_STANDIN_SCRIPTS) + "/interface_tables.sql");
  db.Run("CREATE USER usuario IDENTIFIED BY senha");
}

void StandinTest::TearDown() {
  connection.Close();
  EXPECT_EQ(testing::StandinLiveHandles(), 0u) << "the layer left client handles live";
}

void StandinTest::SetParams(const std::string& database, const std::string& user, const std::string& password) {
  oracle::SetLoginParams(connection, database, user, password);
}

void StandinTest::InsertPendingRows(int n) {
  db.Run("INSERT INTO tarsinel.\"INTERFACE_ORCL\" (ACAO, DADOS, STATUS) "
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
         std::to_string(n) + ") SELECT 'INS', 'row ' || i, 'A' FROM n WHERE " + std::to_string(n) + " > 0");
}

}  // namespace velquor::oracle
