// Every raw declaration and call of the Oracle Call Interface. The library is loaded with dlopen,
// so the few functions and constants used are declared here from the public OCI documentation.

#include "integration/oracle/oci_client.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <mutex>

#include "integration/errors.h"
#include "integration/oracle/client_library.h"

namespace velquor::oracle {
namespace {

using sword = int32_t;
using sb4 = int32_t;
using ub4 = uint32_t;
using sb2 = int16_t;
using ub2 = uint16_t;
using ub1 = uint8_t;
using OraText = unsigned char;

constexpr sword OCI_SUCCESS = 0;
constexpr sword OCI_SUCCESS_WITH_INFO = 1;
constexpr sword OCI_NO_DATA = 100;
constexpr sword OCI_INVALID_HANDLE = -2;

constexpr ub4 OCI_DEFAULT = 0;
constexpr ub4 OCI_THREADED = 0x1;
constexpr ub4 OCI_NTV_SYNTAX = 1;
constexpr ub2 OCI_FETCH_NEXT = 0x02;

constexpr ub4 OCI_HTYPE_ENV = 1;
constexpr ub4 OCI_HTYPE_ERROR = 2;
constexpr ub4 OCI_HTYPE_SVCCTX = 3;
constexpr ub4 OCI_HTYPE_STMT = 4;
constexpr ub4 OCI_HTYPE_BIND = 5;
constexpr ub4 OCI_DTYPE_PARAM = 53;

constexpr ub4 OCI_ATTR_DATA_SIZE = 1;
constexpr ub4 OCI_ATTR_DATA_TYPE = 2;
constexpr ub4 OCI_ATTR_NAME = 4;
constexpr ub4 OCI_ATTR_ROW_COUNT = 9;
constexpr ub4 OCI_ATTR_PARAM_COUNT = 18;
constexpr ub4 OCI_ATTR_STMT_TYPE = 24;
constexpr ub4 OCI_ATTR_CHARSET_FORM = 32;
constexpr ub4 OCI_ATTR_MAXDATA_SIZE = 33;
constexpr ub4 OCI_ATTR_ROWS_FETCHED = 197;
constexpr ub4 OCI_ATTR_CHAR_SIZE = 286;
constexpr ub4 OCI_ATTR_CALL_TIMEOUT = 531;  // ub4 milliseconds, on the service context
constexpr int kFirstReleaseWithCallTimeout = 18;

constexpr ub2 OCI_STMT_SELECT = 1;

constexpr ub2 SQLT_CHR = 1;
constexpr ub2 SQLT_LNG = 8;
constexpr ub2 SQLT_RID = 11;
constexpr ub2 SQLT_LBI = 24;
constexpr ub2 SQLT_AFC = 96;
constexpr ub2 SQLT_RDD = 104;
constexpr ub2 SQLT_CLOB = 112;
constexpr ub2 SQLT_BLOB = 113;
constexpr ub2 SQLT_BFILEE = 114;

constexpr ub1 SQLCS_NCHAR = 2;
constexpr ub2 kNullFetched = 1405;  // a column's return code for NULL: not a failure

constexpr sb2 OCI_IND_NULL = -1;
constexpr ub2 kAl32Utf8 = 873;
constexpr size_t kErrorTextSize = 3072;

// The entry points, resolved once the library is loaded.
struct Oci {
  sword (*EnvNlsCreate)(void**, ub4, void*, void* (*)(void*, size_t), void* (*)(void*, void*, size_t),
                        void (*)(void*, void*), size_t, void**, ub2, ub2);
  sword (*HandleAlloc)(const void*, void**, ub4, size_t, void**);
  sword (*HandleFree)(void*, ub4);
  sword (*DescriptorFree)(void*, ub4);
  sword (*Logon2)(void*, void*, void**, const OraText*, ub4, const OraText*, ub4, const OraText*, ub4, ub4);
  sword (*Logoff)(void*, void*);
  sword (*StmtPrepare2)(void*, void**, void*, const OraText*, ub4, const OraText*, ub4, ub4, ub4);
  sword (*StmtRelease)(void*, void*, const OraText*, ub4, ub4);
  sword (*StmtExecute)(void*, void*, void*, ub4, ub4, const void*, void*, ub4);
  sword (*StmtFetch2)(void*, void*, ub4, ub2, sb4, ub4);
  sword (*ParamGet)(const void*, ub4, void*, void**, ub4);
  sword (*AttrGet)(const void*, ub4, void*, ub4*, ub4, void*);
  sword (*AttrSet)(void*, ub4, void*, ub4, ub4, void*);
  sword (*DefineByPos)(void*, void**, void*, ub4, void*, sb4, ub2, void*, ub2*, ub2*, ub4);
  sword (*BindByPos)(void*, void**, void*, ub4, void*, sb4, ub2, void*, ub2*, ub2*, ub4, ub4*, ub4);
  sword (*ErrorGet)(void*, ub4, OraText*, sb4*, OraText*, ub4, ub4);
  sword (*TransCommit)(void*, void*, ub4);
  sword (*TransRollback)(void*, void*, ub4);
  sword (*Break)(void*, void*);
  void (*ClientVersion)(sword*, sword*, sword*, sword*, sword*);  // optional: older clients lack it
};

std::mutex g_load_mutex;
Oci g_oci;
bool g_loaded = false;

const Oci& oci() { return g_oci; }

template <typename F>
bool Resolve(void* library, const char* name, F& slot) {
  void* symbol = dlsym(library, name);
  slot = reinterpret_cast<F>(symbol);
  return symbol != nullptr;
}

// Resolves every entry point; the reason of the first missing one otherwise.
bool ResolveAll(void* library, std::string& reason) {
  Oci o{};
  const bool ok = Resolve(library, "OCIEnvNlsCreate", o.EnvNlsCreate) &&
                  Resolve(library, "OCIHandleAlloc", o.HandleAlloc) &&
                  Resolve(library, "OCIHandleFree", o.HandleFree) &&
                  Resolve(library, "OCIDescriptorFree", o.DescriptorFree) &&
                  Resolve(library, "OCILogon2", o.Logon2) && Resolve(library, "OCILogoff", o.Logoff) &&
                  Resolve(library, "OCIStmtPrepare2", o.StmtPrepare2) &&
                  Resolve(library, "OCIStmtRelease", o.StmtRelease) &&
                  Resolve(library, "OCIStmtExecute", o.StmtExecute) &&
                  Resolve(library, "OCIStmtFetch2", o.StmtFetch2) &&
                  Resolve(library, "OCIParamGet", o.ParamGet) && Resolve(library, "OCIAttrGet", o.AttrGet) &&
                  Resolve(library, "OCIAttrSet", o.AttrSet) &&
                  Resolve(library, "OCIDefineByPos", o.DefineByPos) &&
                  Resolve(library, "OCIBindByPos", o.BindByPos) &&
                  Resolve(library, "OCIErrorGet", o.ErrorGet) &&
                  Resolve(library, "OCITransCommit", o.TransCommit) &&
                  Resolve(library, "OCITransRollback", o.TransRollback) &&
                  Resolve(library, "OCIBreak", o.Break);
  if (!ok) {
    const char* error = dlerror();
    reason = error ? error : "a required OCI function is missing";
    return false;
  }
  Resolve(library, "OCIClientVersion", o.ClientVersion);
  g_oci = o;
  return true;
}

// The error a handle holds, as the client words it.
OracleError ErrorFrom(void* handle, ub4 handle_type) {
  char text[kErrorTextSize] = {};
  sb4 code = 0;
  if (oci().ErrorGet(handle, 1, nullptr, &code, reinterpret_cast<OraText*>(text), sizeof text, handle_type) !=
      OCI_SUCCESS)
    return OracleError(0, "The Oracle client reported a failure without an error text");
  std::string message(text);
  while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back()))) message.pop_back();
  return OracleError(code, message);
}

void Check(sword rc, void* error_handle) {
  if (rc == OCI_SUCCESS || rc == OCI_SUCCESS_WITH_INFO) return;
  if (rc == OCI_INVALID_HANDLE) throw OracleError(0, "The Oracle client was handed an invalid handle");
  throw ErrorFrom(error_handle, OCI_HTYPE_ERROR);
}

// The environment and its error handles, freed in reverse: one for the calls of the session, one
// for a break from another thread, which may not share the handle of the call it breaks.
class Environment {
 public:
  Environment() {
    const sword rc = oci().EnvNlsCreate(&env_, OCI_THREADED, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                                        kAl32Utf8, kAl32Utf8);
    if (rc != OCI_SUCCESS && rc != OCI_SUCCESS_WITH_INFO) {
      if (!env_) throw OracleError(0, "The Oracle client could not create its environment");
      OracleError error = ErrorFrom(env_, OCI_HTYPE_ENV);
      oci().HandleFree(env_, OCI_HTYPE_ENV);
      throw error;
    }
    for (void** handle : {&error_, &break_error_}) {
      if (oci().HandleAlloc(env_, handle, OCI_HTYPE_ERROR, 0, nullptr) != OCI_SUCCESS) {
        OracleError error = ErrorFrom(env_, OCI_HTYPE_ENV);
        if (error_) oci().HandleFree(error_, OCI_HTYPE_ERROR);
        oci().HandleFree(env_, OCI_HTYPE_ENV);
        throw error;
      }
    }
  }
  ~Environment() {
    oci().HandleFree(break_error_, OCI_HTYPE_ERROR);
    oci().HandleFree(error_, OCI_HTYPE_ERROR);
    oci().HandleFree(env_, OCI_HTYPE_ENV);
  }
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

  void* env() const { return env_; }
  void* error() const { return error_; }
  void* break_error() const { return break_error_; }

 private:
  void* env_ = nullptr;
  void* error_ = nullptr;
  void* break_error_ = nullptr;
};

const OraText* Text(const std::string& s) { return reinterpret_cast<const OraText*>(s.data()); }
ub4 Length(const std::string& s) { return static_cast<ub4>(s.size()); }

// A prepared statement, released when it goes away.
class Statement {
 public:
  Statement(void* service, void* error, const std::string& sql) : error_(error) {
    Check(oci().StmtPrepare2(service, &stmt_, error, Text(sql), Length(sql), nullptr, 0, OCI_NTV_SYNTAX,
                             OCI_DEFAULT),
          error);
  }
  ~Statement() { oci().StmtRelease(stmt_, error_, nullptr, 0, OCI_DEFAULT); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void* get() const { return stmt_; }

  template <typename T>
  T Attribute(ub4 attribute) const {
    T value{};
    Check(oci().AttrGet(stmt_, OCI_HTYPE_STMT, &value, nullptr, attribute, error_), error_);
    return value;
  }

 private:
  void* error_;
  void* stmt_ = nullptr;
};

// A column's describe descriptor, freed when it goes away.
class Parameter {
 public:
  Parameter(const Statement& stmt, void* error, ub4 position) : error_(error) {
    Check(oci().ParamGet(stmt.get(), OCI_HTYPE_STMT, error, &param_, position), error);
  }
  ~Parameter() { oci().DescriptorFree(param_, OCI_DTYPE_PARAM); }
  Parameter(const Parameter&) = delete;
  Parameter& operator=(const Parameter&) = delete;

  template <typename T = ub2>
  T Number(ub4 attribute) const {
    T value = 0;
    Check(oci().AttrGet(param_, OCI_DTYPE_PARAM, &value, nullptr, attribute, error_), error_);
    return value;
  }
  std::string Name() const {
    char* name = nullptr;
    ub4 size = 0;
    Check(oci().AttrGet(param_, OCI_DTYPE_PARAM, &name, &size, OCI_ATTR_NAME, error_), error_);
    return std::string(name, size);
  }

 private:
  void* error_;
  void* param_ = nullptr;
};

ColumnDescription Describe(const Parameter& param) {
  ColumnDescription column;
  column.name = param.Name();
  column.data_type = param.Number(OCI_ATTR_DATA_TYPE);
  const bool character = column.data_type == SQLT_CHR || column.data_type == SQLT_AFC;
  if (character) {
    column.max_bytes = param.Number(OCI_ATTR_DATA_SIZE);
    column.max_chars = param.Number(OCI_ATTR_CHAR_SIZE);
  }
  column.fixed_char = column.data_type == SQLT_AFC;
  column.national = param.Number<ub1>(OCI_ATTR_CHARSET_FORM) == SQLCS_NCHAR;
  column.rowid = column.data_type == SQLT_RDD || column.data_type == SQLT_RID;
  return column;
}

// The name of a type whose values the client hands over as text only up to the define buffer,
// cut beyond it; nullptr for the other types.
const char* PartiallyReadType(const ColumnDescription& column) {
  switch (column.data_type) {
    case SQLT_LNG: return "LONG";
    case SQLT_LBI: return "LONG RAW";
    case SQLT_CLOB: return column.national ? "NCLOB" : "CLOB";
    case SQLT_BLOB: return "BLOB";
    case SQLT_BFILEE: return "BFILE";
    default: return nullptr;
  }
}

// Bytes of one text value in the define buffer. A character in AL32UTF8 takes at most four
// bytes; other types get room for the client's text form of them. Values are defined as
// SQLT_CHR, unterminated, with the length the client returns for each: a NUL inside a value is
// one of its bytes.
sb4 DefineWidth(const Parameter& param, const ColumnDescription& column) {
  constexpr size_t kMinimum = 128;
  constexpr size_t kMaximum = 32768;
  // A UROWID (an index-organized table's, a gateway's) is up to 4000 bytes, longer in its text
  // form: without its whole ROWID a row could not even be marked.
  constexpr size_t kRowidText = 8192;
  if (column.rowid) return static_cast<sb4>(kRowidText);
  const size_t declared = std::max<size_t>(param.Number(OCI_ATTR_DATA_SIZE), column.max_chars);
  return static_cast<sb4>(std::clamp<size_t>(declared * 4, kMinimum, kMaximum));
}

}  // namespace

void LoadClientLibrary(const std::string& tns_directory) {
  std::lock_guard lock(g_load_mutex);
  if (g_loaded) return;
  if (!tns_directory.empty()) setenv("TNS_ADMIN", tns_directory.c_str(), 1);
  void* library = OpenClientLibrary();
  std::string reason;
  if (!ResolveAll(library, reason)) {
    dlclose(library);
    throw OracleError(0, ClientLibraryLoadFailure(reason));
  }
  g_loaded = true;
}

namespace {

// The five parts of the loaded client's version; empty when the client does not tell.
std::vector<sword> ClientVersionParts() {
  if (!oci().ClientVersion) return {};
  std::vector<sword> part(5);
  oci().ClientVersion(&part[0], &part[1], &part[2], &part[3], &part[4]);
  return part;
}

}  // namespace

std::string ClientVersion() {
  const std::vector<sword> part = ClientVersionParts();
  if (part.empty()) return {};
  std::string text = std::to_string(part[0]);
  for (size_t i = 1; i < part.size(); ++i) text += "." + std::to_string(part[i]);
  return text;
}

struct Session::Handles {
  Handles() = default;
  ~Handles() {
    if (service) oci().Logoff(service, error());
  }
  Handles(const Handles&) = delete;
  Handles& operator=(const Handles&) = delete;

  Environment environment;
  void* service = nullptr;
  std::function<void()> on_call_returned;

  void* error() const { return environment.error(); }
  // What a call that went to the server returned, once the session's hook has been told of it.
  sword Returned(sword rc) const {
    if (on_call_returned) on_call_returned();
    return rc;
  }
};

Session::Session(const std::string& database, const std::string& user, const std::string& password,
                 std::chrono::milliseconds call_timeout, std::function<void()> on_call_returned)
    : handles_(std::make_unique<Handles>()) {
  Handles& h = *handles_;
  h.on_call_returned = std::move(on_call_returned);
  // Success with information (a password about to expire, ORA-28002) is a logon all the same.
  Check(h.Returned(oci().Logon2(h.environment.env(), h.error(), &h.service, Text(user), Length(user),
                                Text(password), Length(password), Text(database), Length(database), OCI_DEFAULT)),
        h.error());
  // An older client does not know the attribute and would refuse it: its limits are those of its
  // sqlnet.ora (SQLNET.RECV_TIMEOUT), if any.
  const std::vector<sword> version = ClientVersionParts();
  if (call_timeout.count() > 0 && !version.empty() && version[0] >= kFirstReleaseWithCallTimeout) {
    ub4 milliseconds = static_cast<ub4>(call_timeout.count());
    Check(oci().AttrSet(h.service, OCI_HTYPE_SVCCTX, &milliseconds, 0, OCI_ATTR_CALL_TIMEOUT, h.error()), h.error());
  }
  // Dates and numbers read as text look the same whatever NLS_LANG the host has (a service
  // usually has none, which gives "13-DEC-26").
  Execute(
      "ALTER SESSION SET NLS_DATE_FORMAT = 'YYYY-MM-DD HH24:MI:SS' "
      "NLS_TIMESTAMP_FORMAT = 'YYYY-MM-DD HH24:MI:SS.FF' NLS_TIMESTAMP_TZ_FORMAT = 'YYYY-MM-DD HH24:MI:SS.FF TZH:TZM' "
      "NLS_NUMERIC_CHARACTERS = '.,'",
      {});
  std::vector<Row> rows;
  OpenCursor("SELECT VALUE FROM NLS_DATABASE_PARAMETERS WHERE PARAMETER = 'NLS_CHARACTERSET'")->FetchBlock(rows);
  if (!rows.empty() && !rows[0].empty()) database_character_set_ = rows[0][0].value_or("");
}

Session::~Session() = default;

namespace {

// Binds values by position (an empty text binds NULL), each as long as it is: a NUL inside a
// text is sent as one of its bytes. The client reads bound values when the statement executes,
// so they, and the indicators returned, live until then.
std::vector<sb2> BindTexts(const Statement& stmt, void* error, const std::vector<BoundText>& values) {
  std::vector<sb2> indicators(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    const std::string& text = values[i].text;
    indicators[i] = text.empty() ? OCI_IND_NULL : 0;
    void* bind = nullptr;
    Check(oci().BindByPos(stmt.get(), &bind, error, static_cast<ub4>(i + 1), const_cast<char*>(text.data()),
                          static_cast<sb4>(text.size()), SQLT_CHR, &indicators[i], nullptr, nullptr, 0,
                          nullptr, OCI_DEFAULT),
          error);
    // Told the column's size in database bytes, the client sends a UTF-8 text of more than 4000
    // bytes that the column holds (accented letters in a single-byte database) as an ordinary
    // value instead of a LONG, which the column would refuse.
    ub4 max_bytes = static_cast<ub4>(values[i].max_bytes);
    if (max_bytes > 0)
      Check(oci().AttrSet(bind, OCI_HTYPE_BIND, &max_bytes, 0, OCI_ATTR_MAXDATA_SIZE, error), error);
  }
  return indicators;
}

}  // namespace

std::unique_ptr<Cursor> Session::OpenCursor(const std::string& sql, const std::vector<BoundText>& values) {
  return std::make_unique<Cursor>(*handles_, sql, values);
}

unsigned long Session::Execute(const std::string& sql, const std::vector<BoundText>& values) {
  void* error = handles_->error();
  Statement stmt(handles_->service, error, sql);
  const std::vector<sb2> indicators = BindTexts(stmt, error, values);
  Check(handles_->Returned(oci().StmtExecute(handles_->service, stmt.get(), error, 1, 0, nullptr, nullptr, OCI_DEFAULT)),
        error);
  return stmt.Attribute<ub4>(OCI_ATTR_ROW_COUNT);
}

void Session::Break() {
  void* error = handles_->environment.break_error();
  Check(oci().Break(handles_->service, error), error);
}

void Session::Commit() {
  Check(handles_->Returned(oci().TransCommit(handles_->service, handles_->error(), OCI_DEFAULT)), handles_->error());
}

void Session::Rollback() {
  Check(handles_->Returned(oci().TransRollback(handles_->service, handles_->error(), OCI_DEFAULT)), handles_->error());
}

// The statement and the arrays its columns are fetched into, one block of rows at a time.
struct Cursor::Buffers {
  struct Column {
    sb4 width = 0;
    std::vector<char> text;
    std::vector<sb2> indicators = std::vector<sb2>(Cursor::kBlockRows);
    std::vector<ub2> lengths = std::vector<ub2>(Cursor::kBlockRows);
    std::vector<ub2> codes = std::vector<ub2>(Cursor::kBlockRows);
  };

  Buffers(void* service, void* error, const std::string& sql) : stmt(service, error, sql) {}

  Statement stmt;
  std::vector<Column> columns;
};

Cursor::Cursor(Session::Handles& session, const std::string& sql, const std::vector<BoundText>& values)
    : session_(session) {
  void* error = session.error();
  buffers_ = std::make_unique<Buffers>(session.service, error, sql);
  const Statement& stmt = buffers_->stmt;
  if (stmt.Attribute<ub2>(OCI_ATTR_STMT_TYPE) != OCI_STMT_SELECT)
    throw Error("OracleQuery: the statement text is not a query, so it cannot be opened");
  const std::vector<sb2> indicators = BindTexts(stmt, error, values);
  Check(session.Returned(oci().StmtExecute(session.service, stmt.get(), error, 0, 0, nullptr, nullptr, OCI_DEFAULT)),
        error);

  const ub4 count = stmt.Attribute<ub4>(OCI_ATTR_PARAM_COUNT);
  buffers_->columns.resize(count);
  for (ub4 position = 1; position <= count; ++position) {
    const Parameter param(stmt, error, position);
    columns_.push_back(Describe(param));
    if (const char* type = PartiallyReadType(columns_.back()))
      throw Error("OracleQuery: the column " + columns_.back().name + " is of type " + type +
                  ", which is not read; select it converted to text, such as DBMS_LOB.SUBSTR(" +
                  columns_.back().name + ", 4000, 1)");
    Buffers::Column& column = buffers_->columns[position - 1];
    column.width = DefineWidth(param, columns_.back());
    column.text.resize(static_cast<size_t>(column.width) * kBlockRows);
    void* define = nullptr;
    Check(oci().DefineByPos(stmt.get(), &define, error, position, column.text.data(), column.width, SQLT_CHR,
                            column.indicators.data(), column.lengths.data(), column.codes.data(), OCI_DEFAULT),
          error);
  }
}

Cursor::~Cursor() = default;

void Cursor::FetchBlock(std::vector<Row>& rows) {
  std::vector<Row> block;
  std::vector<std::optional<OracleError>> unreadable;
  FetchBlock(block, unreadable);
  for (const std::optional<OracleError>& error : unreadable)
    if (error) throw *error;
  std::move(block.begin(), block.end(), std::back_inserter(rows));
}

void Cursor::FetchBlock(std::vector<Row>& rows, std::vector<std::optional<OracleError>>& unreadable) {
  if (exhausted_) return;
  void* error = session_.error();
  const Statement& stmt = buffers_->stmt;
  const sword rc = session_.Returned(oci().StmtFetch2(stmt.get(), error, kBlockRows, OCI_FETCH_NEXT, 0, OCI_DEFAULT));
  // The last block comes with OCI_NO_DATA, and may still hold rows.
  if (rc == OCI_NO_DATA)
    exhausted_ = true;
  else
    Check(rc, error);
  const ub4 fetched = stmt.Attribute<ub4>(OCI_ATTR_ROWS_FETCHED);
  for (ub4 r = 0; r < fetched; ++r) {
    Row row;
    std::optional<OracleError> row_error;
    row.reserve(columns_.size());
    for (size_t c = 0; c < columns_.size(); ++c) {
      const Buffers::Column& column = buffers_->columns[c];
      if (column.indicators[r] == OCI_IND_NULL) {
        row.emplace_back();
        continue;
      }
      // A positive indicator or a return code such as ORA-01406 means the value was cut to its
      // buffer: half a value is never handed on as if it were whole.
      if (column.indicators[r] != 0 || (column.codes[r] != 0 && column.codes[r] != kNullFetched)) {
        if (!row_error)
          row_error.emplace(column.codes[r], "OracleQuery: the value of the column " + columns_[c].name +
                                                 " is longer than the " + std::to_string(column.width) +
                                                 " bytes read for it, so it was not read");
        row.emplace_back();
        continue;
      }
      const char* text = column.text.data() + static_cast<size_t>(column.width) * r;
      std::string value(text, std::min<size_t>(column.lengths[r], static_cast<size_t>(column.width)));
      if (columns_[c].fixed_char) value.erase(value.find_last_not_of(' ') + 1);
      row.emplace_back(std::move(value));
    }
    rows.push_back(std::move(row));
    unreadable.push_back(std::move(row_error));
  }
}

}  // namespace velquor::oracle
