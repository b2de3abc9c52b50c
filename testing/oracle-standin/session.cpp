#include "testing/oracle-standin/session.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "integration/text_encoding.h"
#include "testing/oracle-standin/nls_settings.h"
#include "testing/oracle-standin/ora_errors.h"
#include "testing/oracle-standin/query_plans.h"
#include "testing/oracle-standin/sql_rewrite.h"
#include "testing/oracle-standin/sqlite_access.h"

namespace velquor::oracle_standin {
namespace {

constexpr ub4 kCommitOnSuccess = 0x20;
constexpr ub4 kDescribeOnly = 0x10;
constexpr ub2 kSqltStr = 5;
constexpr sb2 kNullIndicator = -1;
constexpr ub2 kNullFetched = 1405;
constexpr ub2 kTruncated = 1406;
// A text bound in more bytes than this goes to the server as a LONG, which only a LONG column takes.
constexpr size_t kLongestBoundText = 4000;

// The TNS directory the process had when it loaded the client library.
const std::string& TnsAdminAtLoad() {
  static const std::string* const directory = new std::string(std::getenv("TNS_ADMIN") ? std::getenv("TNS_ADMIN") : "");
  return *directory;
}
// Read while the library loads, not at the first connect.
[[maybe_unused]] const bool g_tns_read = !TnsAdminAtLoad().empty();

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string DatabasePath(const std::string& identifier) {
  if (!identifier.empty() && identifier.front() == '/') {
    if (Exists(identifier)) return identifier;
    throw OraFailure(kUnresolvedIdentifier);
  }
  const std::string& tns = TnsAdminAtLoad();
  if (!identifier.empty() && !tns.empty()) {
    for (const std::string& name : {identifier, Lower(identifier)}) {
      const std::string path = tns + "/" + name + ".db";
      if (Exists(path)) return path;
    }
  }
  throw OraFailure(kUnresolvedIdentifier);
}

void BindValues(sqlite3_stmt* sqlite, const Statement& stmt) {
  const int count = sqlite3_bind_parameter_count(sqlite);
  if (!stmt.binds.empty() && stmt.binds.rbegin()->first > static_cast<ub4>(count))
    throw OraFailure("ORA-01036: illegal variable name/number");
  for (int i = 1; i <= count; ++i) {
    const auto bind = stmt.binds.find(static_cast<ub4>(i));
    if (bind == stmt.binds.end()) throw OraFailure("ORA-01008: not all variables bound");
    const Buffer& b = bind->second->buffer;
    const auto* data = static_cast<const char*>(b.value);
    std::string value;
    if (!(b.indicator && *b.indicator == kNullIndicator) && data) {
      const size_t size = static_cast<size_t>(std::max<sb4>(b.size, 0));
      value = b.type == kSqltStr ? std::string(data, strnlen(data, size)) : std::string(data, b.length ? *b.length : size);
    }
    // The environment is AL32UTF8: the client refuses bytes that are not.
    if (!IsValidUtf8(value)) throw OraFailure("ORA-29275: partial multibyte character");
    const ub4 max_data_size = bind->second->max_data_size;
    if (value.size() > kLongestBoundText && (max_data_size == 0 || max_data_size > kLongestBoundText))
      throw OraFailure("ORA-01461: can bind a LONG value only for insert into a LONG column");
    // Oracle stores an empty text as NULL.
    if (value.empty())
      sqlite3_bind_null(sqlite, i);
    else
      sqlite3_bind_text(sqlite, i, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  }
}

// ROWID is known by its name; a column without a declared type (an expression) by its first value.
OracleType TypeOf(sqlite3_stmt* sqlite, int c, const std::string& name, const Statement& stmt) {
  if (name == "ROWID") return RowidType();
  if (const char* declared = sqlite3_column_decltype(sqlite, c)) return ParseDeclaredType(declared);
  for (const auto& row : stmt.rows) {
    if (!row[static_cast<size_t>(c)]) continue;
    const std::string& value = *row[static_cast<size_t>(c)];
    const bool numeric = !value.empty() && value.find_first_not_of("0123456789.-+eE") == std::string::npos;
    return numeric ? NumberType() : ParseDeclaredType(nullptr);
  }
  return ParseDeclaredType(nullptr);
}

void ExecuteQuery(Statement& stmt, sqlite3_stmt* sqlite, bool describe_only) {
  const int count = sqlite3_column_count(sqlite);
  stmt.rows.clear();
  while (!describe_only) {
    const int rc = sqlite3_step(sqlite);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) throw FromSqlite(sqlite3_errmsg(stmt.service()->db));
    auto& row = stmt.rows.emplace_back();
    for (int c = 0; c < count; ++c) row.push_back(ColumnValue(sqlite, c));
  }
  stmt.columns.clear();
  for (int c = 0; c < count; ++c) {
    const std::string name = Upper(sqlite3_column_name(sqlite, c));
    stmt.columns.push_back({name, TypeOf(sqlite, c, name, stmt)});
    const OracleType& type = stmt.columns.back().type;
    const Service& service = *stmt.service();
    for (auto& row : stmt.rows) {
      std::optional<std::string>& value = row[static_cast<size_t>(c)];
      if (!value) continue;
      if (type.fixed) value = type.Padded(*value, service.single_byte);
      if (type.code == kDate) value = DateText(*value, service.nls.date_format);
      if (type.code == kNumber) value = NumberText(*value, service.nls.decimal_character);
    }
  }
}

void ExecuteChange(Statement& stmt, sqlite3_stmt* sqlite, ub4 mode) {
  sqlite3* db = stmt.service()->db;
  const bool begins_transaction = sqlite3_get_autocommit(db);
  if (begins_transaction) ExecuteSqlite(db, "BEGIN");
  const int rc = sqlite3_step(sqlite);
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
    const OraFailure failure = FromSqlite(sqlite3_errmsg(db));
    // Oracle undoes the failed statement alone; a transaction it would have begun holds nothing.
    if (begins_transaction) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw failure;
  }
  stmt.row_count = static_cast<ub4>(sqlite3_changes(db));
  // Oracle commits before and after every DDL statement.
  const bool ddl = stmt.type == 5 || stmt.type == 6 || stmt.type == 7;
  if ((mode & kCommitOnSuccess) || ddl) ExecuteSqlite(db, "COMMIT");
}

void CopyValue(const Buffer& define, size_t row, const std::optional<std::string>& value, bool& truncated) {
  char* target = static_cast<char*>(define.value) + static_cast<size_t>(define.size) * row;
  const bool terminated = define.type == kSqltStr;
  const size_t room = static_cast<size_t>(define.size) - (terminated ? 1 : 0);
  sb2 indicator = 0;
  ub2 code = 0;
  size_t copied = 0;
  if (!value) {
    if (!define.indicator) throw OraFailure("ORA-01405: fetched column value is NULL");
    indicator = kNullIndicator;
    code = kNullFetched;
  } else {
    copied = std::min(room, value->size());
    std::memcpy(target, value->data(), copied);
    if (copied < value->size()) {
      if (!define.indicator) throw OraFailure("ORA-01406: fetched column value was truncated");
      indicator = static_cast<sb2>(std::min<size_t>(value->size(), 32767));
      code = kTruncated;
      truncated = true;
    }
  }
  if (terminated) target[copied] = '\0';
  if (define.indicator) define.indicator[row] = indicator;
  if (define.length) define.length[row] = static_cast<ub2>(copied);
  if (define.code) define.code[row] = code;
}

}  // namespace

Service* Logon(Env& env, const std::string& user, const std::string& password, const std::string& identifier,
               bool& expiring) {
  const std::string path = DatabasePath(identifier);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    throw OraFailure(kUnresolvedIdentifier);
  }
  // The logon itself reads without waiting on the locks of other sessions' changes.
  sqlite3_busy_handler(db, WaitForLock, nullptr);
  bool single_byte = false;
  try {
    // Commits still reach the file before they return, so a killed process loses nothing; only
    // a crash of the machine could. Tests that run thousands of commits ask for it.
    if (const char* no_sync = std::getenv("VELQUOR_STANDIN_NO_SYNC"); no_sync && std::string(no_sync) == "1")
      ExecuteSqlite(db, "PRAGMA synchronous=OFF");
    const std::optional<std::string> profile = ProfileIfPasswordMatches(db, user, password);
    if (!profile) throw OraFailure(kInvalidLogon);
    expiring = *profile == "GRACE";
    const std::string character_set = DatabaseCharacterSet(db);
    single_byte = IsSingleByteCharacterSet(character_set);
    InstallLengthChecks(db, single_byte);
    ExecuteSqlite(db, "CREATE TEMP VIEW NLS_DATABASE_PARAMETERS AS SELECT 'NLS_CHARACTERSET' AS PARAMETER, " +
                          SqlLiteral(character_set) + " AS VALUE");
  } catch (...) {
    sqlite3_close(db);
    throw;
  }
  auto* service = new Service(&env, db, Upper(user));
  sqlite3_busy_handler(db, WaitForLock, service);
  service->single_byte = single_byte;
  service->nls = NlsFormatsFromEnvironment();
  return service;
}

void ExecuteStatement(Statement& stmt, ub4 iterations, ub4 mode) {
  const bool query = stmt.type == kSelectStatement;
  if (!query && iterations == 0) throw OraFailure("ORA-24333: zero iteration count");
  if (query && iterations != 0)
    throw OraFailure("ORA-24333: the oracle stand-in runs a query only with an iteration count of 0");
  RefuseStatementSeparator(stmt.sql);
  if (std::optional<NlsFormats> formats = AlterSession(stmt.sql, stmt.service()->nls)) {
    stmt.service()->nls = *formats;
    stmt.executed = true;
    stmt.row_count = 0;
    return;
  }
  sqlite3* db = stmt.service()->db;
  const std::string sql = RewriteForSqlite(stmt.sql, {stmt.service()->user, RelationNames(db)});
  SqliteStatement sqlite(db, sql);
  BindValues(sqlite.get(), stmt);
  if (query) RecordQueryPlan(db, sql);
  stmt.executed = false;
  if (query)
    ExecuteQuery(stmt, sqlite.get(), (mode & kDescribeOnly) != 0);
  else
    ExecuteChange(stmt, sqlite.get(), mode);
  stmt.executed = true;
  stmt.past_end = false;
  stmt.next_row = 0;
  stmt.rows_fetched = 0;
}

sword FetchRows(Statement& stmt, ub4 nrows, ErrorRecord& info) {
  if (!stmt.executed || stmt.type != kSelectStatement) throw OraFailure("ORA-24338: statement handle not executed");
  if (stmt.past_end) throw OraFailure("ORA-01002: fetch out of sequence");
  const size_t count = std::min<size_t>(nrows, stmt.rows.size() - stmt.next_row);
  bool truncated = false;
  for (size_t r = 0; r < count; ++r) {
    const auto& row = stmt.rows[stmt.next_row + r];
    for (const auto& [position, define] : stmt.defines) {
      if (position >= 1 && position <= row.size()) CopyValue(define, r, row[position - 1], truncated);
    }
  }
  stmt.next_row += count;
  stmt.rows_fetched = static_cast<ub4>(count);
  if (count < nrows) {
    stmt.past_end = true;
    return kNoData;
  }
  if (!truncated) return kSuccess;
  info = {true, 24345, "ORA-24345: A Truncation or null fetch error occurred"};
  return kSuccessWithInfo;
}

int WaitForLock(void* arg, int) {
  auto* service = static_cast<Service*>(arg);
  if (service && service->break_requested.exchange(false)) {
    service->call_broken = true;
    return 0;
  }
  if (service && service->call_deadline && std::chrono::steady_clock::now() >= *service->call_deadline) {
    service->call_timed_out = true;
    return 0;
  }
  usleep(5000);
  return 1;
}

void Commit(Service& service) {
  if (!sqlite3_get_autocommit(service.db)) ExecuteSqlite(service.db, "COMMIT");
}

void Rollback(Service& service) {
  if (!sqlite3_get_autocommit(service.db)) ExecuteSqlite(service.db, "ROLLBACK");
}

}  // namespace velquor::oracle_standin
