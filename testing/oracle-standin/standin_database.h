#pragma once

#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace velquor::oracle_standin {

using Rows = std::vector<std::vector<std::optional<std::string>>>;

// A database file of the Oracle stand-in, for tests and the demo. A connect identifier names it
// as <TNS_ADMIN>/<identifier>.db, or by its absolute path. Scripts are written in the SQL the
// stand-in serves (schema-qualified and quoted table names, VARCHAR2(n [CHAR|BYTE]), CHAR(n),
// NUMBER, DATE), plus CREATE USER name IDENTIFIED BY password.
class StandinDatabase {
 public:
  // Opens the file, creating it with its (empty) table of users when it is missing.
  explicit StandinDatabase(const std::string& path);
  ~StandinDatabase();
  StandinDatabase(const StandinDatabase&) = delete;
  StandinDatabase& operator=(const StandinDatabase&) = delete;

  // Runs the statements of a script, separated by ';', in one transaction. SQLite's CREATE TRIGGER
  // is allowed too. Throws OraFailure naming the statement that failed.
  void Run(const std::string& script);
  void RunFile(const std::string& path);

  // From now on every UPDATE of table (as Oracle names it, tarsinel."INTERFACE_ORCL") for which
  // condition holds (an SQLite expression over NEW. and OLD. columns; "1" for all) fails with
  // message, which should read like Oracle's: "ORA-20001: ...".
  void FailUpdates(const std::string& table, const std::string& condition, const std::string& message);

  // The rows of a query, as stored (CHAR values unpadded); NULL as nullopt.
  Rows Query(const std::string& sql);

  // Holds the database's write lock, as another session's uncommitted change holds its rows:
  // every change of a session waits until ReleaseLock (reads go on).
  void HoldLock();
  // Holds the database's lock against reads as well, as a server that answers no logon: a logon
  // waits until ReleaseLock, without limit (no call limit applies before a session exists).
  void HoldExclusiveLock();
  void ReleaseLock();

 private:
  void RunStatement(const std::string& statement);

  sqlite3* db_ = nullptr;
};

}  // namespace velquor::oracle_standin
