#include "integration/firebird/named_parameters.h"

#include <cctype>

namespace velquor::firebird {
namespace {

bool IsNameCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

// The position just past the end of a quoted part or comment that begins at i, or i itself.
size_t SkipLiteral(std::string_view sql, size_t i) {
  const char c = sql[i];
  if (c == '\'' || c == '"') {
    // A doubled quote stands for the quote itself and does not end the part.
    size_t end = sql.find(c, i + 1);
    while (end != std::string_view::npos && end + 1 < sql.size() && sql[end + 1] == c) {
      end = sql.find(c, end + 2);
    }
    return end == std::string_view::npos ? sql.size() : end + 1;
  }
  if (sql.substr(i, 2) == "--") {
    size_t end = sql.find('\n', i);
    return end == std::string_view::npos ? sql.size() : end;
  }
  if (sql.substr(i, 2) == "/*") {
    size_t end = sql.find("*/", i + 2);
    return end == std::string_view::npos ? sql.size() : end + 2;
  }
  return i;
}

}  // namespace

PositionalStatement ToPositional(std::string_view sql) {
  PositionalStatement result;
  size_t i = 0;
  while (i < sql.size()) {
    if (size_t end = SkipLiteral(sql, i); end != i) {
      result.sql.append(sql.substr(i, end - i));
      i = end;
    } else if (sql[i] == ':' && i + 1 < sql.size() && IsNameCharacter(sql[i + 1])) {
      size_t end = i + 1;
      while (end < sql.size() && IsNameCharacter(sql[end])) ++end;
      std::string name(sql.substr(i + 1, end - i - 1));
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      result.names.push_back(std::move(name));
      result.sql += '?';
      i = end;
    } else {
      result.sql += sql[i++];
    }
  }
  return result;
}

}  // namespace velquor::firebird
