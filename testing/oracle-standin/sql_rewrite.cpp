#include "testing/oracle-standin/sql_rewrite.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "integration/oracle/sql_tokens.h"
#include "testing/oracle-standin/ora_errors.h"

namespace velquor::oracle_standin {
namespace {

using oracle::IsSymbol;
using oracle::IsWord;
using oracle::NameOf;
using oracle::QuoteName;
using oracle::Token;
using oracle::TokenKind;

struct Edit {
  size_t begin;
  size_t end;
  std::string text;
};

bool IsName(const Token& t) { return t.kind == TokenKind::kWord || t.kind == TokenKind::kQuotedName; }

bool IsCreateTable(const std::vector<Token>& tokens) {
  return tokens.size() >= 2 && IsWord(tokens[0], "CREATE") && IsWord(tokens[1], "TABLE");
}

void MapTableNames(const std::vector<Token>& t, const RewriteContext& context, std::vector<Edit>& edits) {
  const bool create_table = IsCreateTable(t);
  for (size_t i = 0; i < t.size(); ++i) {
    if (!IsName(t[i]) || (i > 0 && IsSymbol(t[i - 1], '.'))) continue;
    if (i + 2 < t.size() && IsSymbol(t[i + 1], '.') && IsName(t[i + 2])) {
      const std::string table = NameOf(t[i]) + "." + NameOf(t[i + 2]);
      const bool being_created = create_table && i == 2;
      if (being_created || context.tables.count(table)) {
        edits.push_back({t[i].begin, t[i + 2].end, QuoteName(table)});
        i += 2;
      }
      continue;
    }
    const bool after_table_keyword = i > 0 && (IsWord(t[i - 1], "FROM") || IsWord(t[i - 1], "JOIN") ||
                                               IsWord(t[i - 1], "UPDATE") || IsWord(t[i - 1], "INTO"));
    const bool followed_by_dot = i + 1 < t.size() && IsSymbol(t[i + 1], '.');
    if (!after_table_keyword || followed_by_dot || context.user.empty()) continue;
    const std::string table = context.user + "." + NameOf(t[i]);
    if (context.tables.count(table)) edits.push_back({t[i].begin, t[i].end, QuoteName(table)});
  }
}

bool HasOuterOrderBy(const std::vector<Token>& t) {
  int depth = 0;
  for (size_t i = 0; i + 1 < t.size(); ++i) {
    if (IsSymbol(t[i], '(')) ++depth;
    if (IsSymbol(t[i], ')')) --depth;
    if (depth == 0 && IsWord(t[i], "ORDER") && IsWord(t[i + 1], "BY")) return true;
  }
  return false;
}

// ROWNUM < n / ROWNUM <= n as one AND term of the outermost WHERE: the term goes and a LIMIT
// comes at the end. ROWNUM counts the rows that pass the filter, as LIMIT does; but Oracle numbers
// the rows before it sorts them, and LIMIT comes after the sort, so a query that has both is not
// taken: it would pass here and pick other rows in Oracle.
void RownumToLimit(std::string_view sql, const std::vector<Token>& t, std::vector<Edit>& edits) {
  int depth = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    if (IsSymbol(t[i], '(')) ++depth;
    if (IsSymbol(t[i], ')')) --depth;
    if (depth != 0 || !IsWord(t[i], "ROWNUM") || i + 2 >= t.size() || !IsSymbol(t[i + 1], '<')) continue;
    const bool or_equal = IsSymbol(t[i + 2], '=');
    const size_t number = i + (or_equal ? 3 : 2);
    if (number >= t.size() || t[number].kind != TokenKind::kWord) continue;
    const long n = std::strtol(std::string(t[number].text).c_str(), nullptr, 10);
    const long limit = std::max(0L, or_equal ? n : n - 1);
    const bool and_before = i > 0 && IsWord(t[i - 1], "AND");
    const bool and_after = number + 1 < t.size() && IsWord(t[number + 1], "AND");
    if (and_before)
      edits.push_back({t[i - 1].begin, t[number].end, ""});
    else if (and_after)
      edits.push_back({t[i].begin, t[number + 1].end, ""});
    else if (i > 0 && IsWord(t[i - 1], "WHERE"))
      edits.push_back({t[i - 1].begin, t[number].end, ""});
    else
      continue;
    if (HasOuterOrderBy(t))
      throw OraFailure(3001, "ORA-03001: unimplemented feature: the oracle stand-in takes no ROWNUM limit with an "
                             "ORDER BY in one query (Oracle numbers the rows before the sort)");
    edits.push_back({sql.size(), sql.size(), " LIMIT " + std::to_string(limit)});
    return;
  }
}

// FETCH FIRST|NEXT n ROW|ROWS ONLY ending the statement (the row limit after ORDER BY) is SQLite's
// LIMIT n; so is a bound count, FETCH FIRST :n ROWS ONLY, LIMIT :n.
void FetchFirstToLimit(const std::vector<Token>& t, std::vector<Edit>& edits) {
  if (t.size() < 5) return;
  const size_t end = t.size() - 1;
  if (!IsWord(t[end], "ONLY") || !(IsWord(t[end - 1], "ROW") || IsWord(t[end - 1], "ROWS")) ||
      t[end - 2].kind != TokenKind::kWord)
    return;
  const bool bound = end >= 5 && IsSymbol(t[end - 3], ':');
  const size_t fetch = end - (bound ? 5 : 4);
  if (!IsWord(t[fetch], "FETCH") || !(IsWord(t[fetch + 1], "FIRST") || IsWord(t[fetch + 1], "NEXT"))) return;
  const std::string count(t[end - 2].text);
  const std::string limit =
      bound ? ":" + count : std::to_string(std::max(0L, std::strtol(count.c_str(), nullptr, 10)));
  edits.push_back({t[fetch].begin, t[end].end, "LIMIT " + limit});
}

// VARCHAR2(n CHAR) -> "VARCHAR2 CHAR(n)", VARCHAR2(n BYTE) -> VARCHAR2(n): SQLite type names take
// only numbers between their parentheses.
void LengthSemantics(const std::vector<Token>& t, std::vector<Edit>& edits) {
  if (!IsCreateTable(t)) return;
  for (size_t i = 0; i + 4 < t.size(); ++i) {
    if (t[i].kind != TokenKind::kWord || !IsSymbol(t[i + 1], '(') || t[i + 2].kind != TokenKind::kWord ||
        !IsSymbol(t[i + 4], ')'))
      continue;
    const bool chars = IsWord(t[i + 3], "CHAR");
    if (!chars && !IsWord(t[i + 3], "BYTE")) continue;
    edits.push_back({t[i].begin, t[i + 4].end,
                     std::string(t[i].text) + (chars ? " CHAR(" : "(") + std::string(t[i + 2].text) + ")"});
  }
}

}  // namespace

std::string RewriteForSqlite(std::string_view sql, const RewriteContext& context) {
  const std::vector<Token> tokens = oracle::SplitSqlTokens(sql);
  std::vector<Edit> edits;
  MapTableNames(tokens, context, edits);
  RownumToLimit(sql, tokens, edits);
  FetchFirstToLimit(tokens, edits);
  LengthSemantics(tokens, edits);
  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.begin > b.begin; });
  std::string out(sql);
  for (const Edit& e : edits) out.replace(e.begin, e.end - e.begin, e.text);
  return out;
}

void RefuseStatementSeparator(std::string_view sql) {
  const std::vector<Token> tokens = oracle::SplitSqlTokens(sql);
  if (std::any_of(tokens.begin(), tokens.end(), [](const Token& t) { return IsSymbol(t, ';'); }))
    throw OraFailure("ORA-00911: invalid character");
}

uint16_t StatementType(std::string_view sql) {
  const std::vector<Token> tokens = oracle::SplitSqlTokens(sql);
  if (tokens.empty()) return 0;
  static constexpr std::pair<const char*, uint16_t> kTypes[] = {
      {"SELECT", 1}, {"WITH", 1},  {"UPDATE", 2},  {"DELETE", 3}, {"INSERT", 4}, {"CREATE", 5},
      {"DROP", 6},   {"ALTER", 7}, {"BEGIN", 8},   {"DECLARE", 9}, {"CALL", 10}, {"MERGE", 16}};
  for (const auto& [word, type] : kTypes) {
    if (IsWord(tokens[0], word)) return type;
  }
  return 0;
}

}  // namespace velquor::oracle_standin
