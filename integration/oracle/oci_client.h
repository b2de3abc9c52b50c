#pragma once

// The C++ face of the Oracle Call Interface: the client library loaded once per process, a
// logged-on session and an open query cursor. Every raw OCI declaration and call lives in
// oci_client.cpp; failures arrive here as OracleError with the client's own text.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "integration/errors.h"
#include "integration/oracle/row.h"
#include "integration/time_limits.h"

namespace velquor::oracle {

// The client's code for a call that a break ended: ORA-01013, user requested cancel of current
// operation.
inline constexpr int kCallCancelled = 1013;

// A select-list column as the client describes it.
struct ColumnDescription {
  std::string name;
  unsigned data_type = 0;  // the client's type code
  size_t max_bytes = 0;    // character columns: the most bytes a value may take, else 0
  size_t max_chars = 0;    // character columns: the most characters, else 0
  bool fixed_char = false;  // CHAR and NCHAR, whose trailing blanks are padding
  bool national = false;    // NCHAR and NVARCHAR2: sizes count in the national character set
  bool rowid = false;
};

// A text bound to a statement, with the most bytes its column takes in the database (0: unknown).
struct BoundText {
  std::string text;
  size_t max_bytes = 0;
};

// Loads the client library unless this process has loaded it already. Before an attempt, a
// non-empty tns_directory becomes TNS_ADMIN. A failed load is tried again at the next call.
void LoadClientLibrary(const std::string& tns_directory);

// The loaded client's version ("19.3.0.0.0"), or empty when it does not tell. Call only after a
// successful LoadClientLibrary.
std::string ClientVersion();

class Cursor;

// One logged-on session, with an environment of its own in AL32UTF8. Right after logon the
// session's text forms are fixed: DATE as YYYY-MM-DD HH24:MI:SS, TIMESTAMP with the fraction
// after a ".", numbers with "." as decimal point and no group separator.
class Session {
 public:
  // A call_timeout above zero limits every round trip after the logon (OCI_ATTR_CALL_TIMEOUT):
  // a call that waits longer fails with the client's error (ORA-03156). Clients before release
  // 18 lack it and wait as their sqlnet.ora lets them. on_call_returned is told on the calling
  // thread after each call of the session that went to the server returned, whatever it
  // returned: the logon, each execute and fetch (its cursors' too), each commit and rollback.
  Session(const std::string& database, const std::string& user, const std::string& password,
          std::chrono::milliseconds call_timeout = kDatabaseTimeLimits.oracle_call,
          std::function<void()> on_call_returned = {});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Executes a query, with values bound by position as Execute binds them, and describes its
  // columns; any other statement is refused unexecuted, and so is a query with a LOB or LONG
  // column, which the client would hand over only in part.
  std::unique_ptr<Cursor> OpenCursor(const std::string& sql, const std::vector<BoundText>& values = {});

  // Executes one data-changing statement with the values bound by position (an empty text binds
  // NULL, as Oracle stores it anyway) and returns how many rows it changed. Nothing is committed.
  // Each text must be valid UTF-8 that fits its column.
  unsigned long Execute(const std::string& sql, const std::vector<BoundText>& values);

  // The database character set (NLS_CHARACTERSET), asked once at logon.
  const std::string& DatabaseCharacterSet() const { return database_character_set_; }
  void Commit();
  void Rollback();
  // From another thread, while the session lives: the call under way (the next one, when none
  // is) ends with the client's ORA-01013 (OracleError kCallCancelled); the session stays usable.
  void Break();

  struct Handles;

 private:
  std::unique_ptr<Handles> handles_;
  std::string database_character_set_;
};

// The open result of a query, fetched in blocks.
class Cursor {
 public:
  static constexpr unsigned kBlockRows = 50;

  Cursor(Session::Handles& session, const std::string& sql, const std::vector<BoundText>& values);
  ~Cursor();
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  const std::vector<ColumnDescription>& Columns() const { return columns_; }
  // Appends the next block of up to kBlockRows rows; does nothing once the result is exhausted.
  // A value the client could not hand over whole is an error naming its column; the block's
  // rows are then not appended.
  void FetchBlock(std::vector<Row>& rows);
  // The same, but such an error belongs to its row alone: unreadable gets one entry per row
  // appended, the error of the row's first value not read whole, or nothing.
  void FetchBlock(std::vector<Row>& rows, std::vector<std::optional<OracleError>>& unreadable);
  bool Exhausted() const { return exhausted_; }

  struct Buffers;

 private:
  Session::Handles& session_;
  std::unique_ptr<Buffers> buffers_;
  std::vector<ColumnDescription> columns_;
  bool exhausted_ = false;
};

}  // namespace velquor::oracle
