#include "testing/oracle-standin/standin_database.h"

#include <sqlite3.h>

#include <fstream>
#include <sstream>

#include "integration/oracle/sql_tokens.h"
#include "testing/oracle-standin/ora_errors.h"
#include "testing/oracle-standin/sql_rewrite.h"
#include "testing/oracle-standin/sqlite_access.h"

namespace velquor::oracle_standin {
namespace {

using oracle::IsWord;
using oracle::Token;

// The statements of a script without their closing ';'. A ';' ends a statement only where
// SQLite agrees that one is complete, so that trigger bodies stay whole.
std::vector<std::string> SplitScript(const std::string& script) {
  std::vector<std::string> statements;
  size_t start = 0;
  for (const Token& token : oracle::SplitSqlTokens(script)) {
    if (!oracle::IsSymbol(token, ';')) continue;
    if (!sqlite3_complete(script.substr(start, token.end - start).c_str())) continue;
    statements.push_back(script.substr(start, token.begin - start));
    start = token.end;
  }
  if (!oracle::SplitSqlTokens(script.substr(start)).empty()) statements.push_back(script.substr(start));
  return statements;
}

std::string UnquotedText(const Token& token) {
  if (token.kind == oracle::TokenKind::kWord) return std::string(token.text);
  return std::string(token.text.substr(1, token.text.size() - 2));
}

}  // namespace

StandinDatabase::StandinDatabase(const std::string& path) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw OraFailure(0, "cannot open the stand-in database " + path + ": " + message);
  }
  sqlite3_busy_timeout(db_, 5000);
  CreateStandinTables(db_);
}

StandinDatabase::~StandinDatabase() { sqlite3_close(db_); }

void StandinDatabase::Run(const std::string& script) {
  ExecuteSqlite(db_, "BEGIN");
  try {
    for (const std::string& statement : SplitScript(script)) RunStatement(statement);
    ExecuteSqlite(db_, "COMMIT");
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

void StandinDatabase::RunStatement(const std::string& statement) {
  const std::vector<Token> t = oracle::SplitSqlTokens(statement);
  try {
    const bool profile = t.size() == 8 && IsWord(t[6], "PROFILE");
    if ((t.size() == 6 || profile) && IsWord(t[0], "CREATE") && IsWord(t[1], "USER") &&
        IsWord(t[3], "IDENTIFIED") && IsWord(t[4], "BY")) {
      AddUser(db_, oracle::NameOf(t[2]), UnquotedText(t[5]), profile ? UnquotedText(t[7]) : "");
      return;
    }
    if (t.size() == 5 && IsWord(t[0], "ALTER") && IsWord(t[1], "DATABASE") && IsWord(t[2], "CHARACTER") &&
        IsWord(t[3], "SET")) {
      SetDatabaseCharacterSet(db_, UnquotedText(t[4]));
      return;
    }
    ExecuteSqlite(db_, RewriteForSqlite(statement, {"", RelationNames(db_)}));
  } catch (const OraFailure& failure) {
    throw OraFailure(failure.code(), std::string(failure.what()) + "\nin the statement: " + statement);
  }
}

void StandinDatabase::RunFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw OraFailure(0, "cannot read the script " + path);
  std::ostringstream script;
  script << in.rdbuf();
  Run(script.str());
}

void StandinDatabase::FailUpdates(const std::string& table, const std::string& condition,
                                  const std::string& message) {
  const Rows triggers = Query("SELECT count(*) FROM sqlite_master WHERE type = 'trigger'");
  const std::string name = "standin_fail_" + triggers.at(0).at(0).value_or("0");
  Run("CREATE TRIGGER " + name + " BEFORE UPDATE ON " + table + " FOR EACH ROW WHEN " + condition +
      " BEGIN SELECT RAISE(ABORT, " + SqlLiteral(message) + "); END;");
}

Rows StandinDatabase::Query(const std::string& sql) {
  SqliteStatement stmt(db_, RewriteForSqlite(sql, {"", RelationNames(db_)}));
  Rows rows;
  while (stmt.Step()) {
    auto& row = rows.emplace_back();
    for (int c = 0; c < sqlite3_column_count(stmt.get()); ++c) row.push_back(ColumnValue(stmt.get(), c));
  }
  return rows;
}

void StandinDatabase::HoldLock() { ExecuteSqlite(db_, "BEGIN IMMEDIATE"); }

void StandinDatabase::HoldExclusiveLock() { ExecuteSqlite(db_, "BEGIN EXCLUSIVE"); }

void StandinDatabase::ReleaseLock() { ExecuteSqlite(db_, "ROLLBACK"); }

}  // namespace velquor::oracle_standin
