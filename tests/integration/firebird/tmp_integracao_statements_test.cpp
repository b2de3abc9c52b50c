#include "integration/firebird/tmp_integracao_statements.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velquor::firebird::tmp_integracao_sql {
namespace {

// The names between the first pair of parentheses, blanks and line breaks dropped.
std::vector<std::string> ColumnList(const std::string& sql) {
  const size_t open = sql.find('(');
  std::string list = sql.substr(open + 1, sql.find(')', open) - open - 1);
  std::erase_if(list, [](char c) { return c == ' ' || c == '\n'; });
  std::vector<std::string> names;
  for (size_t begin = 0; begin <= list.size();) {
    const size_t comma = std::min(list.find(',', begin), list.size());
    names.push_back(list.substr(begin, comma - begin));
    begin = comma + 1;
  }
  return names;
}

TEST(TmpIntegracaoStatementsTest, EachInsertPlaceNamesItsColumnAndTheInsertHasThemAll) {
  const struct {
    InsertPlace place;
    const char* column;
  } places[] = {
      {kAcao, "ACAO"},     {kDados, "DADOS"},   {kData, "DATA"},
      {kErro, "ERRO"},     {kErroIntegracao, "ERRO_INTEGRACAO"},
      {kHora, "HORA"},     {kNrecno, "NRECNO"}, {kStatus, "STATUS"},
      {kStatusIntegracao, "STATUS_INTEGRACAO"}, {kTipo, "TIPO"},
      {kVersao, "VERSAO"},
  };
  const std::string insert = InsertSql();
  const std::vector<std::string> columns = ColumnList(insert);
  ASSERT_EQ(columns.size(), kInsertPlaces);
  ASSERT_EQ(std::size(places), kInsertPlaces);
  for (const auto& p : places) {
    EXPECT_EQ(columns[p.place], p.column);
    EXPECT_STREQ(kInsertColumns[p.place], p.column);
  }
  EXPECT_EQ(static_cast<size_t>(std::count(insert.begin(), insert.end(), '?')), kInsertPlaces);
  EXPECT_EQ(insert.find(':'), std::string::npos);
}

}  // namespace
}  // namespace velquor::firebird::tmp_integracao_sql
