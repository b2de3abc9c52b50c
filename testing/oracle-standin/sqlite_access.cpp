#include "testing/oracle-standin/sqlite_access.h"

#include <cctype>

#include "integration/oracle/sql_tokens.h"
#include "testing/oracle-standin/ora_errors.h"
#include "testing/oracle-standin/oracle_types.h"

namespace velquor::oracle_standin {
namespace {

// Both names are removed from the result of TableNames, so these tables get no length triggers.
constexpr const char* kUsersTable = "STANDIN_USERS";
constexpr const char* kSettingsTable = "STANDIN_SETTINGS";

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string ColumnText(sqlite3_stmt* stmt, int column) { return ColumnValue(stmt, column).value_or(""); }

// Called from the length triggers. The error it sets makes the change fail, and its ORA- text then
// passes through FromSqlite unchanged to the caller.
void ValueTooLargeFunction(sqlite3_context* context, int, sqlite3_value** args) {
  auto text = [&](int i) { return std::string(reinterpret_cast<const char*>(sqlite3_value_text(args[i]))); };
  const std::string message = ValueTooLarge(text(0), text(1), static_cast<size_t>(sqlite3_value_int64(args[2])),
                                            static_cast<size_t>(sqlite3_value_int64(args[3])));
  sqlite3_result_error(context, message.c_str(), -1);
}

// The checks of one table's sized character columns, one SELECT each, for a trigger body.
std::string LengthChecks(sqlite3* db, const std::string& table, bool single_byte) {
  std::string checks;
  // In the result of table_info, column 1 is the column's name and column 2 its declared type.
  SqliteStatement columns(db, "PRAGMA table_info(" + oracle::QuoteName(table) + ")");
  while (columns.Step()) {
    const std::string name = ColumnText(columns.get(), 1);
    const std::string declared = ColumnText(columns.get(), 2);
    const OracleType type = ParseDeclaredType(declared.c_str());
    // The empty type needs its own test, because ParseDeclaredType turns it into VARCHAR2(4000).
    // An unknown type name such as TEXT does get checked, against 4000.
    if (declared.empty() || !type.IsCharacter()) continue;
    const std::string value = "NEW." + oracle::QuoteName(name);
    // SQLite's length() counts the characters of a text but the bytes of a BLOB, so "é" measures 1
    // or, after the cast, 2. The choice has to agree with OracleType::Measure.
    const std::string measure =
        type.char_semantics || single_byte ? "length(" + value + ")" : "length(CAST(" + value + " AS BLOB))";
    const std::string maximum = std::to_string(type.length);
    // The WHERE lets the function run only for a value over the limit: with VARCHAR2(3), "ABCD"
    // measures 4 and raises the error. A NULL has a NULL length, fails the comparison and passes.
    checks += " SELECT standin_value_too_large(" + SqlLiteral(table) + ", " + SqlLiteral(name) + ", " + measure +
              ", " + maximum + ") WHERE " + measure + " > " + maximum + ";";
  }
  return checks;
}

}  // namespace

std::optional<std::string> ColumnValue(sqlite3_stmt* stmt, int column) {
  // The text is asked for before the byte count, because sqlite3_column_text may convert a number
  // to text and the count must be that of the converted form. Using the count also keeps embedded
  // NULs.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  if (!text) return std::nullopt;
  return std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
}

SqliteStatement::SqliteStatement(sqlite3* db, const std::string& sql) : db_(db) {
  // A throw here skips the destructor, but nothing leaks, because SQLite sets the statement
  // pointer to null when preparing fails.
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK)
    throw FromSqlite(sqlite3_errmsg(db));
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(stmt_); }

bool SqliteStatement::Step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw FromSqlite(sqlite3_errmsg(db_));
}

void ExecuteSqlite(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return;
  // Copied before sqlite3_free releases SQLite's buffer, and freed before the throw leaves the
  // function.
  const std::string text = message ? message : sqlite3_errmsg(db);
  sqlite3_free(message);
  throw FromSqlite(text);
}

std::string SqlLiteral(const std::string& text) {
  std::string literal = "'";
  for (char c : text) {
    literal += c;
    // A quote inside the text is doubled: O'Neil becomes 'O''Neil'.
    if (c == '\'') literal += '\'';
  }
  return literal + "'";
}

std::set<std::string> TableNames(sqlite3* db) {
  std::set<std::string> tables;
  // An unescaped underscore would match any character in LIKE; with the escape, only SQLite's
  // internal tables are left out.
  SqliteStatement list(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
  while (list.Step()) tables.insert(ColumnText(list.get(), 0));
  tables.erase(kUsersTable);
  tables.erase(kSettingsTable);
  return tables;
}

void CreateStandinTables(sqlite3* db) {
  ExecuteSqlite(db, std::string("CREATE TABLE IF NOT EXISTS ") + kUsersTable +
                        " (USERNAME TEXT PRIMARY KEY, PASSWORD TEXT NOT NULL, PROFILE TEXT)");
  ExecuteSqlite(db, std::string("CREATE TABLE IF NOT EXISTS ") + kSettingsTable +
                        " (NAME TEXT PRIMARY KEY, VALUE TEXT NOT NULL)");
}

void AddUser(sqlite3* db, const std::string& name, const std::string& password, const std::string& profile) {
  // USERNAME is the primary key, so adding a user again replaces the password and profile. Name
  // and profile are stored in upper case, which makes the name match in any case at logon; the
  // password stays case-sensitive.
  ExecuteSqlite(db, std::string("INSERT OR REPLACE INTO ") + kUsersTable + " VALUES (" + SqlLiteral(Upper(name)) +
                        ", " + SqlLiteral(password) + ", " + SqlLiteral(Upper(profile)) + ")");
}

std::optional<std::string> ProfileIfPasswordMatches(sqlite3* db, const std::string& user, const std::string& password) {
  sqlite3_stmt* raw = nullptr;
  const std::string sql =
      std::string("SELECT PASSWORD, PROFILE FROM ") + kUsersTable + " WHERE USERNAME = " + SqlLiteral(Upper(user));
  // The pointer is null after a failed prepare, so there is nothing to finalize on this way out.
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) return std::nullopt;  // no users table
  std::optional<std::string> profile;
  // A user stored with a NULL profile yields an empty string and not nullopt, so a matching
  // password still counts as a match.
  if (sqlite3_step(raw) == SQLITE_ROW && ColumnText(raw, 0) == password) profile = ColumnText(raw, 1);
  sqlite3_finalize(raw);
  return profile;
}

void SetDatabaseCharacterSet(sqlite3* db, const std::string& name) {
  ExecuteSqlite(db, std::string("INSERT OR REPLACE INTO ") + kSettingsTable + " VALUES ('NLS_CHARACTERSET', " +
                        SqlLiteral(Upper(name)) + ")");
}

std::string DatabaseCharacterSet(sqlite3* db) {
  sqlite3_stmt* raw = nullptr;
  const std::string sql = std::string("SELECT VALUE FROM ") + kSettingsTable + " WHERE NAME = 'NLS_CHARACTERSET'";
  // Stays in force when the settings table or its row is missing. The finalize below accepts the
  // null statement of a failed prepare.
  std::string name = "AL32UTF8";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) == SQLITE_OK && sqlite3_step(raw) == SQLITE_ROW)
    name = ColumnText(raw, 0);
  sqlite3_finalize(raw);
  return name;
}

void InstallLengthChecks(sqlite3* db, bool single_byte) {
  if (sqlite3_create_function(db, "standin_value_too_large", 4, SQLITE_UTF8, nullptr, ValueTooLargeFunction,
                              nullptr, nullptr) != SQLITE_OK)
    throw FromSqlite(sqlite3_errmsg(db));
  // Runs on across tables to keep the trigger names unique: two tables with checks give
  // standin_length_1 to standin_length_4.
  int n = 0;
  for (const std::string& table : TableNames(db)) {
    const std::string checks = LengthChecks(db, table, single_byte);
    if (checks.empty()) continue;
    for (const char* event : {"INSERT", "UPDATE"}) {
      // TEMP triggers vanish with the connection and leave the file's schema untouched. They have
      // to be per connection, as the function they call is. The main prefix ties each one to the
      // table in the file.
      ExecuteSqlite(db, "CREATE TEMP TRIGGER standin_length_" + std::to_string(++n) + " BEFORE " + event +
                            " ON main." + oracle::QuoteName(table) + " FOR EACH ROW BEGIN" + checks + " END");
    }
  }
}

}  // namespace velquor::oracle_standin
