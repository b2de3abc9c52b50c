#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "integration/errors.h"
#include "integration/oracle/oracle_query.h"
#include "integration/pass/pending_walk.h"
#include "integration/settings/settings.h"
#include "tests/integration/oracle/standin_fixture.h"

namespace velquor::oracle {
namespace {

class OracleQueryTest : public StandinTest {
 protected:
  // The source query of the service with every setting at its default.
  std::string SourceQuery() { return LerConfiguracao(folder.File("Velquor.ini")).SQL_ORACLE; }

  void OpenQuery(const std::string& sql, std::vector<std::string> parameters = {}) {
    SetParams();
    query.SetSql(sql);
    query.SetParameters(std::move(parameters));
    query.Open();
    query.First();
  }

  OracleQuery query{connection};
};

class OracleQueryWalkTest : public OracleQueryTest, public ::testing::WithParamInterface<int> {};

TEST_P(OracleQueryWalkTest, WalksTheSourceQueryFetchingBlocksOf50) {
  const int pending = GetParam();
  const int selected = std::min(pending, 999);  // the source query's row limit
  InsertPendingRows(pending);
  OpenQuery(SourceQuery());
  int walked = 0;
  while (!query.Eof()) {
    ++walked;
    ASSERT_EQ(query.FieldAsString("DADOS"), "row " + std::to_string(walked));
    ASSERT_EQ(query.FetchedRowCount(), std::min(selected, (walked + 49) / 50 * 50)) << "at row " << walked;
    query.Next();
  }
  EXPECT_EQ(walked, selected);
  EXPECT_EQ(query.RecordCount(), selected);
  EXPECT_TRUE(query.AllFetched());
  query.Close();
  EXPECT_TRUE(query.Eof());
  EXPECT_EQ(query.RecordCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, OracleQueryWalkTest, ::testing::Values(0, 1, 50, 51, 1200));

TEST_F(OracleQueryTest, RecordCountFetchesTheRestAndTheWalkGoesOn) {
  InsertPendingRows(120);
  OpenQuery(SourceQuery());
  query.Next();
  EXPECT_EQ(query.RecordCount(), 120);
  EXPECT_EQ(query.FieldAsString("DADOS"), "row 2");
  int walked = 1;
  for (; !query.Eof(); query.Next()) ++walked;
  EXPECT_EQ(walked, 120);
  // Next at the last row sets Eof and stays on that row.
  EXPECT_EQ(query.FieldAsString("DADOS"), "row 120");
  query.First();
  EXPECT_EQ(query.FieldAsString("DADOS"), "row 1");
}

// The pass's walk goes round from the row after the position, pending rows only, at most 999.
class PendingWalkTest : public OracleQueryTest {
 protected:
  std::string RowIdOf(const std::string& dados) {
    return db.Query("SELECT rowid FROM \"TARSINEL.INTERFACE_ORCL\" WHERE DADOS = '" + dados + "'").at(0).at(0).value();
  }
  // DADOS of the rows the walk from the row called position (none: from the first) takes, in order.
  std::vector<std::string> Walked(const std::optional<std::string>& position) {
    SetParams();
    PendingWalk walk(connection);
    walk.SetWalk(LerConfiguracao(folder.File("Velquor.ini")), position ? RowIdOf(*position) : "");
    walk.Open();
    const int counted = walk.RecordCount();
    std::vector<std::string> walked;
    for (walk.First(); !walk.Eof(); walk.Next()) walked.push_back(walk.FieldAsString("DADOS"));
    EXPECT_EQ(counted, static_cast<int>(walked.size()));
    return walked;
  }
};

TEST_F(PendingWalkTest, TheSourceQueryBeginsAfterTheBoundRowAndWrapsRound) {
  InsertPendingRows(1200);
  db.Run("UPDATE tarsinel.\"INTERFACE_ORCL\" SET STATUS = 'X' WHERE DADOS IN ('row 1199', 'row 2')");
  const std::vector<std::string> walked = Walked("row 1198");
  ASSERT_EQ(walked.size(), 999u);
  EXPECT_THAT(std::vector<std::string>(walked.begin(), walked.begin() + 4),
              ::testing::ElementsAre("row 1200", "row 1", "row 3", "row 4"));
  EXPECT_EQ(walked.back(), "row 999");
}

TEST_F(PendingWalkTest, TakesTheBoundFromAfterThePositionThenFromTheFirst) {
  InsertPendingRows(1200);
  db.Run("UPDATE tarsinel.\"INTERFACE_ORCL\" SET STATUS = 'X' WHERE DADOS IN ('row 1199', 'row 2')");
  struct Case {
    std::optional<std::string> position;
    std::vector<std::string> first;  // the first rows walked
    std::string last;
  };
  const Case cases[] = {
      {std::nullopt, {"row 1", "row 3", "row 4"}, "row 1000"},
      {"row 1200", {"row 1", "row 3", "row 4"}, "row 1000"},     // none after it
      {"row 200", {"row 201", "row 202", "row 203"}, "row 1200"},  // 999 after it, none from the first
      {"row 201", {"row 202", "row 203", "row 204"}, "row 1"},     // 998 after it, one from the first
  };
  for (const Case& c : cases) {
    const std::vector<std::string> walked = Walked(c.position);
    ASSERT_EQ(walked.size(), 999u) << c.position.value_or("the first");
    EXPECT_EQ(std::vector<std::string>(walked.begin(), walked.begin() + 3), c.first) << c.position.value_or("the first");
    EXPECT_EQ(walked.back(), c.last) << c.position.value_or("the first");
  }
}

// Fewer pending rows than the bound: every one of them, the position's own row last.
TEST_F(PendingWalkTest, AFewRowsAllComeRoundOnce) {
  InsertPendingRows(5);
  EXPECT_THAT(Walked("row 3"), ::testing::ElementsAre("row 4", "row 5", "row 1", "row 2", "row 3"));
  db.Run("UPDATE tarsinel.\"INTERFACE_ORCL\" SET STATUS = 'X' WHERE DADOS = 'row 3'");
  EXPECT_THAT(Walked("row 3"), ::testing::ElementsAre("row 4", "row 5", "row 1", "row 2"));
}

TEST_F(OracleQueryTest, NullReadsEmptyAndCharLosesOnlyItsPadding) {
  db.Run(
      "CREATE TABLE USUARIO.VALORES (ID NUMBER(5), CURTO CHAR(5), NCURTO CHAR(4 CHAR), LONGO VARCHAR2(10), "
      "NADA VARCHAR2(10), VAZIO CHAR(3));"
      "INSERT INTO USUARIO.VALORES VALUES (7, 'A', 'ção', 'b  ', NULL, NULL)");
  OpenQuery("SELECT ID, CURTO, NCURTO, LONGO, NADA, VAZIO FROM VALORES");
  const std::vector<std::pair<std::string, std::optional<std::string>>> expected = {
      {"ID", "7"}, {"CURTO", "A"}, {"NCURTO", "ção"}, {"LONGO", "b  "}, {"NADA", std::nullopt}, {"VAZIO", std::nullopt}};
  ASSERT_EQ(query.FieldCount(), static_cast<int>(expected.size()));
  for (int i = 0; i < query.FieldCount(); ++i) {
    const auto& [name, value] = expected[static_cast<size_t>(i)];
    EXPECT_EQ(query.FieldName(i), name);
    EXPECT_EQ(query.FieldAsString(name), value.value_or("")) << name;
    EXPECT_EQ(query.Cell(0, i), value) << name;
  }
}

TEST_F(OracleQueryTest, ThePreviewQueryNamesEveryColumnInTableOrder) {
  db.Run("INSERT INTO USUARIO.TMP_INTEGRACAO (ACAO, NRECNO) VALUES ('INS', 1)");
  OpenQuery("SELECT * FROM USUARIO.TMP_INTEGRACAO");
  std::vector<std::string> names;
  for (int i = 0; i < query.FieldCount(); ++i) names.push_back(query.FieldName(i));
  EXPECT_THAT(names, ::testing::ElementsAre("ACAO", "DADOS", "DATA", "HORA", "TIPO", "VERSAO", "STATUS", "ERRO",
                                            "STATUS_INTEGRACAO", "ERRO_INTEGRACAO", "NRECNO"));
  EXPECT_EQ(query.FieldAsString("acao"), "INS");  // names are matched without regard to case
  try {
    (void)query.FieldAsString("NAO_EXISTE");
    FAIL() << "read a column the query does not have";
  } catch (const Error& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr("'NAO_EXISTE' not found"));
  }
}

TEST_F(OracleQueryTest, AClosedQueryHasNoRowsAndRefusesToMove) {
  EXPECT_FALSE(query.Active());
  EXPECT_TRUE(query.Eof());
  EXPECT_EQ(query.RecordCount(), 0);
  EXPECT_EQ(query.FieldCount(), 0);
  EXPECT_TRUE(query.AllFetched());
  EXPECT_THROW(query.First(), Error);
  EXPECT_THROW(query.Next(), Error);
  EXPECT_THROW((void)query.FieldAsString("ACAO"), Error);
}

struct BadStatement {
  const char* name;
  std::string sql;
  std::string message;
};

void PrintTo(const BadStatement& c, std::ostream* os) { *os << c.name; }

class OracleQueryErrorTest : public OracleQueryTest, public ::testing::WithParamInterface<BadStatement> {};

TEST_P(OracleQueryErrorTest, RaisesTheServersTextAndKeepsTheConnection) {
  InsertPendingRows(2);
  SetParams();
  query.SetSql(GetParam().sql);
  try {
    query.Open();
    FAIL() << "opened";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), GetParam().message);
  }
  EXPECT_FALSE(query.Active());
  EXPECT_TRUE(connection.Connected());
  EXPECT_EQ(db.Query("SELECT count(*) FROM tarsinel.\"INTERFACE_ORCL\" WHERE ACAO = 'INS'")[0][0], "2");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OracleQueryErrorTest,
    ::testing::Values(
        BadStatement{"MissingTable", "SELECT * FROM USUARIO.NAO_EXISTE", "ORA-00942: table or view does not exist"},
        BadStatement{"MissingColumn", "SELECT TAB.NADA FROM tarsinel.\"INTERFACE_ORCL\" TAB",
                     "ORA-00904: \"TAB\".\"NADA\": invalid identifier"},
        BadStatement{"TrailingSemicolon", "SELECT * FROM TMP_INTEGRACAO;", "ORA-00911: invalid character"},
        BadStatement{"NotAQuery", "UPDATE tarsinel.\"INTERFACE_ORCL\" SET ACAO = 'DEL'",
                     "OracleQuery: the statement text is not a query, so it cannot be opened"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velquor::oracle
