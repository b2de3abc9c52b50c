#pragma once

#include <sqlite3.h>

#include <optional>
#include <set>
#include <string>

namespace velquor::oracle_standin {

// A prepared SQLite statement, finalized when it goes away. Failures throw OraFailure.
class SqliteStatement {
 public:
  SqliteStatement(sqlite3* db, const std::string& sql);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  sqlite3_stmt* get() const { return stmt_; }
  // True while there is a row; false once the statement is done.
  bool Step();

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// A column of the current row as text; NULL as nullopt.
std::optional<std::string> ColumnValue(sqlite3_stmt* stmt, int column);

// Runs statements that return nothing. Failures throw OraFailure.
void ExecuteSqlite(sqlite3* db, const std::string& sql);

// 'text' as an SQL literal.
std::string SqlLiteral(const std::string& text);

// The tables the stand-in serves: every table but SQLite's own and the users table.
std::set<std::string> TableNames(sqlite3* db);

// Users with their passwords and profiles, and the database's settings (its character set), live
// in two tables of the database itself.
void CreateStandinTables(sqlite3* db);
void AddUser(sqlite3* db, const std::string& name, const std::string& password, const std::string& profile);
// The user's profile ("" for none) when the password matches, else nullopt.
std::optional<std::string> ProfileIfPasswordMatches(sqlite3* db, const std::string& user, const std::string& password);
void SetDatabaseCharacterSet(sqlite3* db, const std::string& name);
std::string DatabaseCharacterSet(sqlite3* db);  // AL32UTF8 unless set

// Temporary triggers that refuse, with ORA-12899, an insert or update that puts a value longer
// than its declared length into a character column. In a single-byte database a character is
// one byte.
void InstallLengthChecks(sqlite3* db, bool single_byte);

}  // namespace velquor::oracle_standin
