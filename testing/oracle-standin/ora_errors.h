#pragma once

#include <stdexcept>
#include <string>

namespace velquor::oracle_standin {

// A failure as the Oracle client reports it: the ORA- number and the whole message line.
class OraFailure : public std::runtime_error {
 public:
  OraFailure(int code, const std::string& text) : std::runtime_error(text), code_(code) {}
  // The number is read from the text's "ORA-NNNNN:" prefix.
  explicit OraFailure(const std::string& text);
  int code() const { return code_; }

 private:
  int code_;
};

inline constexpr const char* kUnresolvedIdentifier =
    "ORA-12154: TNS:could not resolve the connect identifier specified";
inline constexpr const char* kInvalidLogon = "ORA-01017: invalid username/password; logon denied";
inline constexpr const char* kUserCancel = "ORA-01013: user requested cancel of current operation";
inline constexpr const char* kNoSuchTable = "ORA-00942: table or view does not exist";

// The Oracle form of a failure SQLite reported: a message that already starts with "ORA-" (a
// trigger's RAISE, the length check) unchanged; a missing table ORA-00942; a missing column
// ORA-00904; a syntax error ORA-00900; anything else ORA-00600 with SQLite's text.
OraFailure FromSqlite(const std::string& message);

// ORA-12899 for a value longer than its column; table is the stand-in's "SCHEMA.TABLE".
std::string ValueTooLarge(const std::string& table, const std::string& column, size_t actual, size_t maximum);

// "SCHEMA"."TABLE" for the stand-in's table name "SCHEMA.TABLE".
std::string OracleTableName(const std::string& table);

}  // namespace velquor::oracle_standin
