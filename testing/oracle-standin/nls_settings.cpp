/*
 * Keeps a session's date format and decimal character, and renders stored dates and numbers with
 * them. The starting values come from the environment, and ALTER SESSION statements then produce
 * changed copies. The two text functions take the format or character as an argument, so nothing
 * here holds session state. Bad input is reported by throwing OraFailure.
 */
#include "testing/oracle-standin/nls_settings.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "integration/oracle/sql_tokens.h"
#include "testing/oracle-standin/ora_errors.h"

namespace velquor::oracle_standin {
namespace {

using oracle::IsSymbol;
using oracle::IsWord;
using oracle::Token;
using oracle::TokenKind;

// Drops the outer quotes and turns each doubled quote inside into one, so 'it''s' gives it's.
std::string LiteralText(const Token& token) {
  std::string text;
  for (size_t i = 1; i + 1 < token.text.size(); ++i) {
    text += token.text[i];
    if (token.text[i] == '\'') ++i;
  }
  return text;
}

// Ignores case in text only, so element must be given in upper case. Running out of text counts as
// no match.
bool StartsWithUpper(const std::string& text, size_t at, const char* element) {
  for (size_t i = 0; element[i]; ++i) {
    if (at + i >= text.size() || std::toupper(static_cast<unsigned char>(text[at + i])) != element[i]) return false;
  }
  return true;
}

std::string TwoDigits(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", value % 100);
  return text;
}

}  // namespace

NlsFormats NlsFormatsFromEnvironment() {
  NlsFormats formats;
  if (!std::getenv("NLS_LANG")) return formats;
  if (const char* date = std::getenv("NLS_DATE_FORMAT")) formats.date_format = date;
  if (const char* numeric = std::getenv("NLS_NUMERIC_CHARACTERS"); numeric && *numeric)
    formats.decimal_character = numeric[0];
  return formats;
}

// Works on its own copy of formats, so a throw halfway through a list of settings leaves the
// caller's formats as they were.
std::optional<NlsFormats> AlterSession(const std::string& sql, NlsFormats formats) {
  const std::vector<Token> t = oracle::SplitSqlTokens(sql);
  if (t.size() < 3 || !IsWord(t[0], "ALTER") || !IsWord(t[1], "SESSION") || !IsWord(t[2], "SET")) return std::nullopt;
  // Each setting is three tokens: name, equals sign, quoted literal.
  for (size_t i = 3; i < t.size(); i += 3) {
    if (i + 2 >= t.size() || !IsSymbol(t[i + 1], '=') || t[i + 2].kind != TokenKind::kLiteral)
      throw OraFailure("ORA-00922: missing or invalid option");
    const std::string value = LiteralText(t[i + 2]);
    if (IsWord(t[i], "NLS_DATE_FORMAT")) {
      formats.date_format = value;
    } else if (IsWord(t[i], "NLS_NUMERIC_CHARACTERS")) {
      // The two characters must differ; the first is the decimal character, so ',.' selects a
      // comma.
      if (value.size() != 2 || value[0] == value[1]) throw OraFailure("ORA-12705: Cannot access NLS data files or invalid environment specified");
      // The second character is checked but not kept.
      formats.decimal_character = value[0];
    } else if (!IsWord(t[i], "NLS_TIMESTAMP_FORMAT") && !IsWord(t[i], "NLS_TIMESTAMP_TZ_FORMAT")) {
      // The two timestamp formats are accepted without effect; other names end here.
      throw OraFailure("ORA-02248: invalid option for ALTER SESSION");
    }
  }
  return formats;
}

std::string DateText(const std::string& stored, const std::string& format) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // Three fields are enough, so a date without a time gets zeros for the time. Text that does not
  // parse as a date is returned unchanged.
  if (std::sscanf(stored.c_str(), "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second) < 3)
    return stored;
  static const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  std::string text;
  for (size_t i = 0; i < format.size();) {
    // Moves i past the element only when it matches, so a failed test leaves the position for the
    // next one.
    auto element = [&](const char* name) {
      if (!StartsWithUpper(format, i, name)) return false;
      i += std::char_traits<char>::length(name);
      return true;
    };
    // Four-letter years must be tried before two-letter ones, or YYYY would print as YY twice.
    // With DD-MON-RR, 2024-03-05 becomes 05-MAR-24.
    if (element("YYYY") || element("RRRR")) text += std::to_string(year);
    else if (element("YY") || element("RR")) text += TwoDigits(year);
    else if (element("MON")) text += month >= 1 && month <= 12 ? kMonths[month - 1] : "???";
    else if (element("MM")) text += TwoDigits(month);
    else if (element("DD")) text += TwoDigits(day);
    else if (element("HH24")) text += TwoDigits(hour);
    else if (element("MI")) text += TwoDigits(minute);
    else if (element("SS")) text += TwoDigits(second);
    else text += format[i++];
  }
  return text;
}

std::string NumberText(const std::string& stored, char decimal_character) {
  std::string text = stored;
  const size_t point = text.find('.');
  // Without this return, the stripping below would turn 100 into 1.
  if (point == std::string::npos || text.find_first_of("eE") != std::string::npos) return text;
  // The point stops the stripping: 10.00 becomes 10. and then 10.
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  // Skips a minus sign, so -0.50 ends as -.5.
  const size_t zero = text[0] == '-' ? 1 : 0;
  if (text.size() > zero + 1 && text[zero] == '0' && text[zero + 1] == '.') text.erase(zero, 1);
  const size_t at = text.find('.');
  if (at != std::string::npos) text[at] = decimal_character;
  return text;
}

bool IsSingleByteCharacterSet(const std::string& name) {
  if (name == "AL32UTF8") return false;
  if (name == "WE8ISO8859P1" || name == "WE8ISO8859P15" || name == "WE8MSWIN1252" || name == "US7ASCII") return true;
  throw OraFailure(0, "oracle stand-in: not modelled: the database character set " + name);
}

}  // namespace velquor::oracle_standin
