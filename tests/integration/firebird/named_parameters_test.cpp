#include "integration/firebird/named_parameters.h"

#include <gtest/gtest.h>

#include "integration/firebird/tmp_integracao_statements.h"

namespace velquor::firebird {
namespace {

using Names = std::vector<std::string>;

TEST(NamedParametersTest, ReplacesNamesOutsideQuotesAndComments) {
  struct Case {
    std::string sql;
    std::string positional;
    Names names;
  };
  const Case cases[] = {
      {"where A = :a_1 and B=:B$", "where A = ? and B=?", {"A_1", "B$"}},
      {"select ':X', \"Q:Y\" from T where Z = :Z", "select ':X', \"Q:Y\" from T where Z = ?", {"Z"}},
      {"select 'it''s :X' from T", "select 'it''s :X' from T", {}},
      {"-- :X\nselect /* :Y */ :Z", "-- :X\nselect /* :Y */ ?", {"Z"}},
      {"select 1 from T where a = :", "select 1 from T where a = :", {}},
      {"select 'open :X", "select 'open :X", {}},
  };
  for (const Case& c : cases) {
    PositionalStatement result = ToPositional(c.sql);
    EXPECT_EQ(result.sql, c.positional) << c.sql;
    EXPECT_EQ(result.names, c.names) << c.sql;
  }
}

TEST(NamedParametersTest, InsertNamesTheElevenColumnsInItsOrder) {
  PositionalStatement insert = ToPositional(tmp_integracao_sql::kInsert);
  EXPECT_EQ(insert.names, (Names{"ACAO", "DADOS", "DATA", "ERRO", "ERRO_INTEGRACAO", "HORA", "NRECNO",
                                 "STATUS", "STATUS_INTEGRACAO", "TIPO", "VERSAO"}));
  EXPECT_EQ(insert.sql.find(':'), std::string::npos);
}

}  // namespace
}  // namespace velquor::firebird
