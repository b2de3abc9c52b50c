#include "integration/oracle/update_statement.h"

#include "integration/errors.h"
#include "integration/oracle/sql_tokens.h"

namespace velquor::oracle {
namespace {

bool IsName(const Token& token) {
  return token.kind == TokenKind::kWord || token.kind == TokenKind::kQuotedName;
}

}  // namespace

std::string TableOfQuery(const std::string& select_sql) {
  const std::vector<Token> tokens = SplitSqlTokens(select_sql);
  int depth = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (IsSymbol(tokens[i], '(')) ++depth;
    if (IsSymbol(tokens[i], ')')) --depth;
    if (depth != 0 || !IsWord(tokens[i], "FROM")) continue;
    // name ( "." name )* ( "@" name ( "." name )* )?
    size_t last = i + 1;
    if (last >= tokens.size() || !IsName(tokens[last])) break;
    while (last + 2 < tokens.size() && (IsSymbol(tokens[last + 1], '.') || IsSymbol(tokens[last + 1], '@')) &&
           IsName(tokens[last + 2]))
      last += 2;
    return select_sql.substr(tokens[i + 1].begin, tokens[last].end - tokens[i + 1].begin);
  }
  throw Error("OracleQuery: the query names no table after FROM, so its rows cannot be updated");
}

std::string UpdateByRowidSql(const std::string& table, const std::vector<std::string>& columns) {
  std::string sql = "UPDATE " + table + " SET ";
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) sql += ",";
    sql += QuoteName(columns[i]) + "=:" + std::to_string(i + 1);
  }
  return sql + " WHERE ROWID=:" + std::to_string(columns.size() + 1);
}

std::string UpdateByRowidWhileSql(const std::string& table, const std::string& column) {
  return UpdateByRowidSql(table, {column}) + " AND " + QuoteName(column) + "=:3";
}

}  // namespace velquor::oracle
