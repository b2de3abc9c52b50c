#pragma once

// The handles the stand-in hands out. Each one knows its parent, counts its children and is
// listed while it lives, so that a call with a freed or foreign handle, a parent freed before its
// children or a handle never freed shows up in the tests of the layer that uses them.

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testing/oracle-standin/oracle_types.h"

namespace velquor::oracle_standin {

using sword = int32_t;
using sb4 = int32_t;
using ub4 = uint32_t;
using sb2 = int16_t;
using ub2 = uint16_t;
using ub1 = uint8_t;

inline constexpr sword kSuccess = 0;
inline constexpr sword kSuccessWithInfo = 1;
inline constexpr sword kNoData = 100;
inline constexpr sword kError = -1;
inline constexpr sword kInvalidHandle = -2;

enum class Kind : ub4 { kEnv = 1, kError = 2, kService = 3, kStatement = 4, kBind = 5, kParam = 53 };

// Writes what the caller did wrong to standard error and aborts: a misuse must stop the test.
[[noreturn]] void Misuse(const std::string& what);

struct Handle {
  Handle(Kind kind, Handle* parent);
  virtual ~Handle();
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  Kind kind;
  Handle* parent;
  int children = 0;
};

// The live handle at address of the given kind, or nullptr.
Handle* FindHandle(const void* address, Kind kind);
template <typename T>
T* Find(const void* address) {
  return static_cast<T*>(FindHandle(address, T::kKind));
}
size_t LiveHandleCount();
// For OCIBreak, which runs beside a call of another thread without the call lock: runs visit on the
// live handle at address of the given kind while no thread can retire it; false when there is none.
bool VisitLiveHandle(const void* address, Kind kind, const std::function<void(Handle&)>& visit);
template <typename T, typename Visit>
bool VisitLive(const void* address, Visit visit) {
  return VisitLiveHandle(address, T::kKind, [&](Handle& handle) { visit(static_cast<T&>(handle)); });
}
// Takes a handle off the live list before it is deleted, so that no VisitLive reaches it while
// it goes.
void Retire(Handle* handle);

struct ErrorRecord {
  bool set = false;
  int code = 0;
  std::string text;
};

struct Env : Handle {
  static constexpr Kind kKind = Kind::kEnv;
  Env() : Handle(kKind, nullptr) {}
  ErrorRecord error;
};

struct ErrorHandle : Handle {
  static constexpr Kind kKind = Kind::kError;
  explicit ErrorHandle(Env* env) : Handle(kKind, env) {}
  ErrorRecord error;
};

// What a session's NLS settings make of dates and numbers read as text.
struct NlsFormats {
  std::string date_format = "DD-MON-RR";
  char decimal_character = '.';
};

struct Service : Handle {
  static constexpr Kind kKind = Kind::kService;
  Service(Env* env, sqlite3* db, std::string user) : Handle(kKind, env), db(db), user(std::move(user)) {}
  ~Service() override { sqlite3_close(db); }
  sqlite3* db;
  std::string user;  // upper case
  bool single_byte = false;  // the database character set takes one byte per character
  NlsFormats nls;
  // OCI_ATTR_CALL_TIMEOUT: the longest a round trip may wait (for a lock another session holds);
  // 0 waits for ever, as the server does.
  ub4 call_timeout_ms = 0;
  std::optional<std::chrono::steady_clock::time_point> call_deadline;  // of the call under way
  bool call_timed_out = false;  // the call under way gave up waiting
  bool lost = false;            // a call timed out, which leaves the session unusable
  // Set by OCIBreak from another thread: the call under way stops waiting and fails with
  // ORA-01013; when none waits, the session's next call does.
  std::atomic<bool> break_requested{false};
  bool call_broken = false;  // the call under way gave up waiting for a break
  // The error record of the call under way, which a break may not go through: the real client
  // holds a call's error handle until the call returns, so such a break would wait for it.
  std::atomic<const ErrorRecord*> call_error{nullptr};
};

struct Column {
  std::string name;
  OracleType type;
};

// Where the caller wants a column's values (define) or where it keeps a placeholder's value
// (bind). Both are read or written only at fetch or execute time, as the real client does.
struct Buffer {
  void* value = nullptr;
  sb4 size = 0;
  ub2 type = 0;
  sb2* indicator = nullptr;
  ub2* length = nullptr;
  ub2* code = nullptr;
};

struct Param;
struct Bind;

struct Statement : Handle {
  static constexpr Kind kKind = Kind::kStatement;
  Statement(Service* service, std::string sql);
  ~Statement() override;

  Service* service() const { return static_cast<Service*>(parent); }

  std::string sql;
  ub2 type;
  bool executed = false;
  bool past_end = false;  // OCI_NO_DATA has been returned
  std::vector<Column> columns;
  std::vector<std::vector<std::optional<std::string>>> rows;  // the whole result, read at execute
  size_t next_row = 0;
  ub4 rows_fetched = 0;
  ub4 row_count = 0;
  std::map<ub4, Buffer> defines;
  std::map<ub4, std::unique_ptr<Bind>> binds;
  std::vector<Param*> params;  // describe descriptors still held; freed with the statement
};

struct Bind : Handle {
  static constexpr Kind kKind = Kind::kBind;
  Bind(Statement* statement, const Buffer& buffer) : Handle(kKind, statement), buffer(buffer) {}
  Buffer buffer;
  ub4 max_data_size = 0;  // OCI_ATTR_MAXDATA_SIZE: the most database bytes the value takes; 0 when unset
};

struct Param : Handle {
  static constexpr Kind kKind = Kind::kParam;
  Param(Statement* statement, size_t position) : Handle(kKind, statement), position(position) {}
  Statement* statement() const { return static_cast<Statement*>(parent); }
  size_t position;  // 1-based
};

}  // namespace velquor::oracle_standin
