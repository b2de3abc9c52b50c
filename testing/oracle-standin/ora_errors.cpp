#include "testing/oracle-standin/ora_errors.h"

#include <cctype>
#include <cstdlib>

#include "integration/oracle/sql_tokens.h"

namespace velquor::oracle_standin {
namespace {

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// "TAB.FOO" as Oracle names identifiers in its messages: "TAB"."FOO". Names as a user wrote them
// unquoted are upper case to Oracle.
std::string QuotedParts(const std::string& dotted, bool upper) {
  // Each pass quotes one part; the part with no dot after it is the last and ends the loop.
  std::string quoted;
  size_t start = 0;
  while (true) {
    const size_t dot = dotted.find('.', start);
    std::string part = dotted.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (upper) {
      for (char& c : part) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    quoted += oracle::QuoteName(part);
    if (dot == std::string::npos) return quoted;
    quoted += '.';
    start = dot + 1;
  }
}

}  // namespace

// The number is read up to the first non-digit, so ORA-00904: gives 904. Text without the prefix
// gets code 0.
OraFailure::OraFailure(const std::string& text)
    : std::runtime_error(text), code_(StartsWith(text, "ORA-") ? std::atoi(text.c_str() + 4) : 0) {}

OraFailure FromSqlite(const std::string& message) {
  // A message that is already an Oracle error passes through with its own code.
  if (StartsWith(message, "ORA-")) return OraFailure(message);
  if (StartsWith(message, "no such table") || StartsWith(message, "unknown database"))
    return OraFailure(kNoSuchTable);
  const std::string no_column = "no such column: ";
  // The rest of the message is the name, so t.foo is reported as "T"."FOO".
  if (StartsWith(message, no_column))
    return OraFailure("ORA-00904: " + QuotedParts(message.substr(no_column.size()), true) + ": invalid identifier");
  if (message.find("syntax error") != std::string::npos || StartsWith(message, "incomplete input"))
    return OraFailure("ORA-00900: invalid SQL statement");
  // Unrecognised messages keep their SQLite wording inside the error.
  return OraFailure("ORA-00600: internal error code, arguments: [oracle stand-in], [" + message + "]");
}

// Keeps the case of the name as given, unlike the column names above.
std::string OracleTableName(const std::string& table) { return QuotedParts(table, false); }

std::string ValueTooLarge(const std::string& table, const std::string& column, size_t actual, size_t maximum) {
  return "ORA-12899: value too large for column " + OracleTableName(table) + "." + oracle::QuoteName(column) +
         " (actual: " + std::to_string(actual) + ", maximum: " + std::to_string(maximum) + ")";
}

}  // namespace velquor::oracle_standin
