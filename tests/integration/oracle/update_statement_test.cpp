/*
 * Pins down how an update is built from text alone, without a database: the table comes from the
 * query's outer FROM, and the statement addresses one row by ROWID through numbered binds.
 */
#include "integration/oracle/update_statement.h"

#include <gtest/gtest.h>

#include "integration/errors.h"

namespace velquor::oracle {
namespace {

TEST(TableOfQueryTest, TakesTheTableAsWrittenAfterTheOuterFrom) {
  // A FROM inside a subquery, a string literal, a quoted name or a comment must not be taken for
  // the outer one; quotes, owner and link stay in the result.
  const std::pair<std::string, std::string> cases[] = {
      {"SELECT \r\nTAB.ACAO,\r\nTAB.ROWID\r\n FROM tarsinel.\"INTERFACE_ORCL\" TAB \r\n WHERE ROWNUM < 1000 ",
       "tarsinel.\"INTERFACE_ORCL\""},
      {"SELECT * FROM USUARIO.TMP_INTEGRACAO", "USUARIO.TMP_INTEGRACAO"},
      {"select a from t", "t"},
      {"SELECT (SELECT max(x) FROM other) m, t.a FROM s.\"T x\" t", "s.\"T x\""},
      {"SELECT 'FROM quoted' f, \"FROM\" FROM -- FROM comment\n real_t", "real_t"},
      {"SELECT a FROM owner.t@remote.link", "owner.t@remote.link"},
  };
  for (const auto& [sql, table] : cases) EXPECT_EQ(TableOfQuery(sql), table) << sql;
}

TEST(TableOfQueryTest, RefusesAQueryWithoutATableToUpdate) {
  for (const char* sql : {"SELECT a FROM (SELECT 1 a FROM dual)", "SELECT 1", ""})
    EXPECT_THROW(TableOfQuery(sql), Error) << sql;
}

TEST(UpdateByRowidSqlTest, BindsEveryValueAndTheRowidLast) {
  // Two columns take :1 and :2, so the rowid gets :3.
  EXPECT_EQ(UpdateByRowidSql("tarsinel.\"INTERFACE_ORCL\"", {"ERRO", "STATUS"}),
            "UPDATE tarsinel.\"INTERFACE_ORCL\" SET \"ERRO\"=:1,\"STATUS\"=:2 WHERE ROWID=:3");
}

}  // namespace
}  // namespace velquor::oracle
