#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velquor::oracle {

// The pieces of an Oracle statement text that matter to us: names, quoted names, literals and
// single punctuation characters. Blanks and comments separate tokens and are not returned.
enum class TokenKind {
  kWord,        // keyword, unquoted name or number: letters, digits, _ $ # and any non-ASCII byte
  kQuotedName,  // "name", with "" standing for one quote inside
  kLiteral,     // 'text', with '' standing for one quote inside
  kSymbol,      // any other single character
};

struct Token {
  TokenKind kind;
  size_t begin;  // byte offsets into the statement text
  size_t end;
  std::string_view text;  // the token as written, quotes included
};

std::vector<Token> SplitSqlTokens(std::string_view sql);

// True when token is the word `word`, compared without regard to ASCII case.
bool IsWord(const Token& token, std::string_view word);
bool IsSymbol(const Token& token, char symbol);

// The name a word or quoted name stands for: an unquoted word in upper case, a quoted one as
// written inside its quotes.
std::string NameOf(const Token& token);

// "name" with any quote inside doubled.
std::string QuoteName(std::string_view name);

}  // namespace velquor::oracle
