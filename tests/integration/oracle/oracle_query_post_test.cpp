#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "integration/errors.h"
#include "integration/oracle/oracle_query.h"
#include "integration/settings/settings.h"
#include "tests/integration/oracle/standin_fixture.h"

namespace velquor::oracle {
namespace {

class OraclePostTest : public StandinTest {
 protected:
  void SetUp() override {
    InsertPendingRows(3);
    // Post must send only the columns it changed: these are never changed by the tests below.
    db.Run("CREATE TRIGGER only_changed BEFORE UPDATE OF STATUS, DADOS, TIPO, VERSAO ON tarsinel.\"INTERFACE_ORCL\" "
           "BEGIN SELECT RAISE(ABORT, 'ORA-20002: a column was sent unchanged'); END");
    SetParams();
    query.SetSql(LerConfiguracao(folder.File("Velquor.ini")).SQL_ORACLE);
    query.Open();
    query.First();
    query.Next();  // the tests work on "row 2"
  }

  std::optional<std::string> Stored(const std::string& column, const std::string& dados) {
    return db.Query("SELECT " + column + " FROM tarsinel.\"INTERFACE_ORCL\" WHERE DADOS = '" + dados + "'").at(0).at(0);
  }

  OracleQuery query{connection};
};

struct PostCase {
  const char* name;
  std::string column;
  std::string text;
  std::optional<std::string> stored;
};

void PrintTo(const PostCase& c, std::ostream* os) { *os << c.name; }

class OraclePostValueTest : public OraclePostTest, public ::testing::WithParamInterface<PostCase> {};

TEST_P(OraclePostValueTest, WritesTheValueIntoThatRowOnlyAndCommits) {
  const PostCase& c = GetParam();
  query.Edit();
  query.SetField(c.column, c.text);
  EXPECT_EQ(query.FieldAsString(c.column), c.stored.value_or(""));
  query.Post();
  EXPECT_EQ(query.FieldAsString(c.column), c.stored.value_or(""));
  EXPECT_EQ(Stored(c.column, "row 2"), c.stored);
  EXPECT_EQ(Stored("STATUS", "row 2"), "A");
  for (const char* other : {"row 1", "row 3"}) EXPECT_EQ(Stored("ACAO", other), "INS") << other;
  EXPECT_EQ(Stored("ERRO", "row 3"), std::nullopt);
}

const std::string kQuoted = "It's \"quoted\"; -- no comment /* here */ :1 ? '' end";
const std::string kNonLatin = "Ação não concluída — ошибка 错误 ✓";

INSTANTIATE_TEST_SUITE_P(
    Cases, OraclePostValueTest,
    ::testing::Values(
        PostCase{"Quotes", "ERRO", kQuoted, kQuoted},
        PostCase{"NonLatinLetters", "ERRO", kNonLatin, kNonLatin},
        PostCase{"SeveralLines", "ERRO", "one\r\ntwo\n", "one\r\ntwo\n"},
        PostCase{"EmptyIsNull", "ACAO", "", std::nullopt},
        PostCase{"TooLongIsCut", "ACAO", "ABCDE", "ABC"},
        // VARCHAR2(8) counts bytes: four two-byte letters fit, the fifth does not.
        PostCase{"TooLongIsCutBetweenLetters", "HORA", "ããããã", "ãããã"},
        PostCase{"ErrorTextOfAnyLength", "ERRO", Repeat("x", 5000), Repeat("x", 4000)},
        PostCase{"LongNonLatinErrorText", "ERRO", Repeat("ã", 3000), Repeat("ã", 2000)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OraclePostTest, MarkingEveryRowTakesThemOutOfTheNextQuery) {
  db.Run("DROP TRIGGER only_changed");
  InsertPendingRows(57);  // 60 pending: the walk crosses a block
  query.Close();
  query.Open();
  int marked = 0;
  for (query.First(); !query.Eof(); query.Next()) {
    query.Edit();
    query.SetField("STATUS", "X");
    query.Post();
    ++marked;
  }
  EXPECT_EQ(marked, 60);
  query.Close();
  query.Open();
  EXPECT_TRUE(query.Eof());
  EXPECT_EQ(db.Query("SELECT count(*) FROM tarsinel.\"INTERFACE_ORCL\" WHERE STATUS = 'X'")[0][0], "60");
}

TEST_F(OraclePostTest, APostThatTouchesNoRowFailsAndChangesNothing) {
  db.Run("DELETE FROM tarsinel.\"INTERFACE_ORCL\" WHERE DADOS = 'row 2'");
  query.Edit();
  query.SetField("ERRO", "lost");
  try {
    query.Post();
    FAIL() << "posted";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "OracleQuery: the update changed 0 rows instead of 1");
  }
  EXPECT_EQ(db.Query("SELECT count(*) FROM tarsinel.\"INTERFACE_ORCL\" WHERE ERRO IS NOT NULL")[0][0], "0");
}

TEST_F(OraclePostTest, AnUpdateTheServerRefusesRaisesItsTextAndTheNextPostWorks) {
  const std::string refusal = "ORA-20001: texto recusado pelo gatilho";
  db.FailUpdates("tarsinel.\"INTERFACE_ORCL\"", "NEW.ERRO LIKE '%recusar%'", refusal);
  query.Edit();
  query.SetField("ERRO", "recusar isto");
  try {
    query.Post();
    FAIL() << "posted";
  } catch (const OracleError& e) {
    EXPECT_EQ(e.code(), 20001);
    EXPECT_EQ(std::string(e.what()), refusal);
  }
  EXPECT_EQ(Stored("ERRO", "row 2"), std::nullopt);
  db.Run("UPDATE tarsinel.\"INTERFACE_ORCL\" SET ERRO = 'another writer' WHERE DADOS = 'row 1'");  // not locked out
  query.SetField("ERRO", "aceito");
  query.Post();
  EXPECT_EQ(Stored("ERRO", "row 2"), "aceito");
}

TEST_F(OraclePostTest, EditingNeedsEditModeAndARowid) {
  EXPECT_THROW(query.SetField("ERRO", "x"), Error);
  query.Post();  // nothing to post
  query.Edit();
  query.Next();  // moving drops the edit
  EXPECT_THROW(query.SetField("ERRO", "x"), Error);

  query.SetSql("SELECT TAB.ERRO FROM tarsinel.\"INTERFACE_ORCL\" TAB");
  query.Open();
  query.Edit();
  query.SetField("ERRO", "x");
  EXPECT_THROW(query.Post(), Error);
  query.Close();
  EXPECT_EQ(db.Query("SELECT count(*) FROM tarsinel.\"INTERFACE_ORCL\" WHERE ERRO IS NOT NULL")[0][0], "0");
}

}  // namespace
}  // namespace velquor::oracle
