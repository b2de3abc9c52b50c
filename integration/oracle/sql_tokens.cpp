#include "integration/oracle/sql_tokens.h"

#include <cctype>

#include "integration/ascii_case.h"

namespace velquor::oracle {
namespace {

bool IsWordByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return std::isalnum(b) || c == '_' || c == '$' || c == '#' || b >= 0x80;
}

// End of a quoted run that starts at pos with the quote character q; a doubled quote stays
// inside. An unterminated run ends with the text.
size_t QuotedEnd(std::string_view sql, size_t pos, char q) {
  size_t i = pos + 1;
  while (i < sql.size()) {
    if (sql[i] == q) {
      if (i + 1 < sql.size() && sql[i + 1] == q) {
        i += 2;
        continue;
      }
      return i + 1;
    }
    ++i;
  }
  return sql.size();
}

}  // namespace

std::vector<Token> SplitSqlTokens(std::string_view sql) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    if (sql.substr(i, 2) == "--") {
      const size_t eol = sql.find('\n', i);
      i = eol == std::string_view::npos ? sql.size() : eol + 1;
      continue;
    }
    if (sql.substr(i, 2) == "/*") {
      const size_t close = sql.find("*/", i + 2);
      i = close == std::string_view::npos ? sql.size() : close + 2;
      continue;
    }
    size_t end = i + 1;
    TokenKind kind = TokenKind::kSymbol;
    if (c == '\'') {
      kind = TokenKind::kLiteral;
      end = QuotedEnd(sql, i, '\'');
    } else if (c == '"') {
      kind = TokenKind::kQuotedName;
      end = QuotedEnd(sql, i, '"');
    } else if (IsWordByte(c)) {
      kind = TokenKind::kWord;
      while (end < sql.size() && IsWordByte(sql[end])) ++end;
    }
    tokens.push_back({kind, i, end, sql.substr(i, end - i)});
    i = end;
  }
  return tokens;
}

bool IsWord(const Token& token, std::string_view word) {
  return token.kind == TokenKind::kWord && EqualsIgnoringCase(token.text, word);
}

bool IsSymbol(const Token& token, char symbol) {
  return token.kind == TokenKind::kSymbol && token.text[0] == symbol;
}

std::string NameOf(const Token& token) {
  if (token.kind == TokenKind::kQuotedName) {
    std::string name;
    const std::string_view inner = token.text.substr(1, token.text.size() >= 2 ? token.text.size() - 2 : 0);
    for (size_t i = 0; i < inner.size(); ++i) {
      name += inner[i];
      if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"') ++i;
    }
    return name;
  }
  std::string name(token.text);
  for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return name;
}

std::string QuoteName(std::string_view name) {
  std::string quoted = "\"";
  for (char ch : name) {
    quoted += ch;
    if (ch == '"') quoted += '"';
  }
  return quoted + "\"";
}

}  // namespace velquor::oracle
