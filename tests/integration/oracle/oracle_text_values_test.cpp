// Values read and written whole, in the database's own terms, as a real client sees them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "integration/errors.h"
#include "integration/oracle/oracle_query.h"
#include "tests/integration/oracle/standin_fixture.h"
#include "tests/support/error_text.h"

namespace velquor::oracle {
namespace {

using ::testing::HasSubstr;
using velquor::testing::ErrorText;

class OracleTextValuesTest : public StandinTest {
 protected:
  void SetUp() override { SetParams(); }
  OracleQuery query{connection};
};

TEST_F(OracleTextValuesTest, AValueLongerThanItsBufferIsAnErrorNamingTheColumn) {
  db.Run("CREATE TABLE USUARIO.TEXTOS (ID NUMBER, T VARCHAR2(4000), CORPO CLOB);"
         "INSERT INTO USUARIO.TEXTOS VALUES (1, replace(hex(zeroblob(2000)), '00', 'xy'), "
         "replace(hex(zeroblob(10000)), '00', 'xy'))");
  // An expression that the server describes narrower than what it yields.
  query.SetSql("SELECT ID, T || T || T || T || T AS LONGO FROM USUARIO.TEXTOS");
  EXPECT_THAT(ErrorText([&] { query.Open(); }), HasSubstr("LONGO"));
  EXPECT_FALSE(query.Active());

  // A CLOB is not read at all rather than read in part.
  query.SetSql("SELECT ID, CORPO FROM USUARIO.TEXTOS");
  EXPECT_THAT(ErrorText([&] { query.Open(); }), HasSubstr("CORPO"));
  EXPECT_FALSE(query.Active());

  // The same rows, each value within its buffer, read whole.
  query.SetSql("SELECT ID, T FROM USUARIO.TEXTOS");
  query.Open();
  EXPECT_EQ(query.FieldAsString("T"), Repeat("xy", 2000));
}

// A value is as long as the client says it is: a NUL inside it is one of its bytes, not its end.
TEST_F(OracleTextValuesTest, AValueHoldingANulIsReadWhole) {
  db.Run("CREATE TABLE USUARIO.NULOS (T VARCHAR2(20), C CHAR(6));"
         "INSERT INTO USUARIO.NULOS VALUES ('abc' || char(0) || 'def', 'I' || char(0) || 'S')");
  query.SetSql("SELECT T, C FROM USUARIO.NULOS");
  query.Open();
  EXPECT_EQ(query.FieldAsString("T"), std::string("abc\0def", 7));
  EXPECT_EQ(query.FieldAsString("C"), std::string("I\0S", 3));  // the padding goes, the NUL stays
}

// The pass's walk: a row with a value that cannot be read whole fails alone, when it is read,
// and can still be marked; the rows before and after it in the same fetch block read whole.
TEST_F(OracleTextValuesTest, AValueLongerThanItsBufferCanFailItsRowAlone) {
  db.Run("ALTER DATABASE CHARACTER SET WE8ISO8859P1;"
         "CREATE TABLE USUARIO.LONGOS (ID NUMBER, T VARCHAR2(32767), ERRO VARCHAR2(4000));"
         "INSERT INTO USUARIO.LONGOS (ID, T) VALUES (1, 'um');"
         "INSERT INTO USUARIO.LONGOS (ID, T) VALUES (2, '" + Repeat("ã", 20000) + "');"
         "INSERT INTO USUARIO.LONGOS (ID, T) VALUES (3, 'três')");
  SetParams();
  const std::string sql = "SELECT TAB.ID, TAB.T, TAB.ERRO, TAB.ROWID FROM USUARIO.LONGOS TAB ORDER BY TAB.ID";
  // The default, for the preview grid: the fetch that meets the value fails.
  query.SetSql(sql);
  EXPECT_THAT(ErrorText([&] { query.Open(); }), HasSubstr("column T is longer than"));

  OracleQuery walk(connection, UnreadableValue::kFailsItsRow);
  walk.SetSql(sql);
  walk.Open();
  EXPECT_EQ(walk.FieldAsString("T"), "um");
  walk.Next();
  const std::string error = ErrorText([&] { walk.FieldAsString("ID"); });
  EXPECT_THAT(error, HasSubstr("column T is longer than the 32768 bytes read for it"));
  walk.Edit();
  walk.SetField("ERRO", error);
  walk.Post();
  walk.Next();
  EXPECT_EQ(walk.FieldAsString("T"), "três");
  walk.Next();
  EXPECT_TRUE(walk.Eof());
  EXPECT_EQ(db.Query("SELECT ERRO FROM USUARIO.LONGOS ORDER BY ID"),
            (std::vector<std::vector<std::optional<std::string>>>{{std::nullopt}, {error}, {std::nullopt}}));
}

// Whatever NLS_LANG the host has (a service usually has none), dates and numbers read as text
// in one form.
TEST_F(OracleTextValuesTest, DatesAndNumbersReadInOneFormOnEveryHost) {
  db.Run("CREATE TABLE USUARIO.FATOS (QUANDO DATE, VALOR NUMBER(10,2));"
         "INSERT INTO USUARIO.FATOS VALUES ('2026-12-13 14:05:09', 1234.5)");
  struct Host {
    const char* nls_lang;
    const char* date_format;
    const char* numeric_characters;
  };
  for (const Host& host : {Host{nullptr, nullptr, nullptr},
                           Host{"BRAZILIAN PORTUGUESE_BRAZIL.WE8MSWIN1252", "DD/MM/RR", ",."}}) {
    auto set = [](const char* name, const char* value) { value ? setenv(name, value, 1) : unsetenv(name); };
    set("NLS_LANG", host.nls_lang);
    set("NLS_DATE_FORMAT", host.date_format);
    set("NLS_NUMERIC_CHARACTERS", host.numeric_characters);
    connection.Close();
    query.SetSql("SELECT QUANDO, VALOR, VALOR * 2 AS DOBRO FROM USUARIO.FATOS");
    query.Open();
    EXPECT_EQ(query.FieldAsString("QUANDO"), "2026-12-13 14:05:09") << host.nls_lang;
    EXPECT_EQ(query.FieldAsString("VALOR"), "1234.5") << host.nls_lang;
    EXPECT_EQ(query.FieldAsString("DOBRO"), "2469") << host.nls_lang;
  }
  for (const char* name : {"NLS_LANG", "NLS_DATE_FORMAT", "NLS_NUMERIC_CHARACTERS"}) unsetenv(name);
}

TEST_F(OracleTextValuesTest, ALogonWithAWarningConnects) {
  db.Run("CREATE USER expira IDENTIFIED BY senha PROFILE GRACE");
  SetParams(db_path, "expira", "senha");
  connection.Open();
  EXPECT_TRUE(connection.Connected());
}

// A text is cut only where the column cannot hold it, counted as the database counts it.
struct BindCase {
  const char* name;
  const char* character_set;  // the database's
  const char* column;
  std::string text;
  std::string stored;
};

void PrintTo(const BindCase& c, std::ostream* os) { *os << c.name; }

class OracleBindTest : public StandinTest, public ::testing::WithParamInterface<BindCase> {};

TEST_P(OracleBindTest, StoresWhatTheColumnHolds) {
  const BindCase& c = GetParam();
  db.Run(std::string("ALTER DATABASE CHARACTER SET ") + c.character_set + ";"
         "CREATE TABLE USUARIO.CORTES (V8 VARCHAR2(8), V4C VARCHAR2(4 CHAR), C4 CHAR(4), N4 NVARCHAR2(4), "
         "ERRO VARCHAR2(4000));"
         "INSERT INTO USUARIO.CORTES (V8) VALUES ('a')");
  SetParams();
  OracleQuery query(connection);
  query.SetSql("SELECT TAB.V8, TAB.V4C, TAB.C4, TAB.N4, TAB.ERRO, TAB.ROWID FROM USUARIO.CORTES TAB");
  query.Open();
  query.Edit();
  query.SetField(c.column, c.text);
  query.Post();
  EXPECT_EQ(db.Query(std::string("SELECT ") + c.column + " FROM USUARIO.CORTES").at(0).at(0), c.stored);
  query.Close();
  query.Open();
  EXPECT_EQ(query.FieldAsString(c.column), c.stored);
}

const std::string kLatin1Invalid = "a\xE7\xE3o";  // "ação" in ISO8859_1: not UTF-8
const std::string kReplaced = "a\xEF\xBF\xBD\xEF\xBF\xBDo";

INSTANTIATE_TEST_SUITE_P(
    Cases, OracleBindTest,
    ::testing::Values(
        BindCase{"SingleByteHoldsEightAccentedLetters", "WE8ISO8859P1", "V8", Repeat("ã", 8), Repeat("ã", 8)},
        BindCase{"SingleByteCutsTheNinth", "WE8ISO8859P1", "V8", Repeat("ã", 9), Repeat("ã", 8)},
        BindCase{"SingleByteCharSemantics", "WE8MSWIN1252", "V4C", "ããããã", "ãããã"},
        BindCase{"SingleByteFixedChar", "WE8ISO8859P1", "C4", "ããããã", "ãããã"},
        BindCase{"SingleByteLongErrorText", "WE8ISO8859P1", "ERRO", Repeat("ã", 4100), Repeat("ã", 4000)},
        BindCase{"Utf8ByteSemantics", "AL32UTF8", "V8", Repeat("ã", 8), Repeat("ã", 4)},
        BindCase{"Utf8CharSemantics", "AL32UTF8", "V4C", "€€€€€", "€€€€"},
        BindCase{"NationalCharacters", "WE8ISO8859P1", "N4", "€€€€€", "€€€€"},
        BindCase{"Utf8LongErrorText", "AL32UTF8", "ERRO", Repeat("ã", 2100), Repeat("ã", 2000)},
        BindCase{"ErrorTextThatFitsIsUnchanged", "AL32UTF8", "ERRO", "Erro: ação\r\ninválida", "Erro: ação\r\ninválida"},
        BindCase{"InvalidUtf8IsRepaired", "AL32UTF8", "V8", kLatin1Invalid, kReplaced}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velquor::oracle
