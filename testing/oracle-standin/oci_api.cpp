// The OCI entry points the stand-in exports, with the C signatures of the real client library.
// Only what the Velquor layer uses is modelled; anything else says so on standard error and fails.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "testing/oracle-standin/handles.h"
#include "testing/oracle-standin/ora_errors.h"
#include "testing/oracle-standin/session.h"

using namespace velquor::oracle_standin;

namespace {

using OraText = unsigned char;

constexpr ub4 kHtypeEnv = 1;
constexpr ub4 kHtypeError = 2;
constexpr ub4 kHtypeService = 3;
constexpr ub4 kHtypeStatement = 4;
constexpr ub4 kHtypeBind = 5;
constexpr ub4 kHtypeDescribe = 7;
constexpr ub4 kDtypeParam = 53;

constexpr ub4 kAttrDataSize = 1;
constexpr ub4 kAttrDataType = 2;
constexpr ub4 kAttrName = 4;
constexpr ub4 kAttrRowCount = 9;
constexpr ub4 kAttrParamCount = 18;
constexpr ub4 kAttrStmtType = 24;
constexpr ub4 kAttrCharsetId = 31;
constexpr ub4 kAttrCharsetForm = 32;
constexpr ub4 kAttrMaxDataSize = 33;
constexpr ub4 kAttrRowsFetched = 197;
constexpr ub4 kAttrCharUsed = 285;
constexpr ub4 kAttrCharSize = 286;
constexpr ub4 kAttrCallTimeout = 531;

constexpr ub2 kFetchNext = 0x02;
constexpr ub2 kAl32Utf8 = 873;
constexpr ub2 kSqltChr = 1;
constexpr ub2 kSqltStr = 5;
constexpr ub2 kSqltAfc = 96;

// The release of the Instant Client modelled: 19, or what VELQUOR_STANDIN_RELEASE says (12 for a
// client that predates the call timeout).
int ModelledRelease() {
  const char* release = std::getenv("VELQUOR_STANDIN_RELEASE");
  return release && *release ? std::atoi(release) : 19;
}

// One call at a time: the handles and SQLite connections are shared state.
std::mutex g_mutex;

// The round trips to the server begun in this process: logons, executes, fetches, commits and
// rollbacks.
std::atomic<size_t> g_round_trips{0};

void Record(ErrorRecord& record, const OraFailure& failure) { record = {true, failure.code(), failure.what()}; }

sword NotModelled(ErrorRecord& record, const std::string& what) {
  std::fprintf(stderr, "oracle stand-in: not modelled: %s\n", what.c_str());
  Record(record, OraFailure(0, "oracle stand-in: not modelled: " + what));
  return kError;
}

// Runs body with the call's error handle; an OraFailure it throws becomes OCI_ERROR and the
// handle's error record.
template <typename Body>
sword WithErrorHandle(void* errhp, Body body) {
  std::lock_guard lock(g_mutex);
  ErrorHandle* error = Find<ErrorHandle>(errhp);
  if (!error) return kInvalidHandle;
  try {
    return body(error->error);
  } catch (const OraFailure& failure) {
    Record(error->error, failure);
    return kError;
  }
}

void* Out(Handle* handle) { return handle; }

template <typename T>
void Put(void* attributep, ub4* sizep, T value) {
  std::memcpy(attributep, &value, sizeof value);
  if (sizep) *sizep = sizeof value;
}

sword StatementAttribute(Statement& stmt, void* attributep, ub4* sizep, ub4 attrtype, ErrorRecord& error) {
  switch (attrtype) {
    case kAttrStmtType:
      Put<ub2>(attributep, sizep, stmt.type);
      return kSuccess;
    case kAttrParamCount:
      Put<ub4>(attributep, sizep, static_cast<ub4>(stmt.columns.size()));
      return kSuccess;
    case kAttrRowsFetched:
      Put<ub4>(attributep, sizep, stmt.rows_fetched);
      return kSuccess;
    case kAttrRowCount:
      Put<ub4>(attributep, sizep, stmt.row_count);
      return kSuccess;
    default:
      return NotModelled(error, "statement attribute " + std::to_string(attrtype));
  }
}

sword ParamAttribute(Param& param, void* attributep, ub4* sizep, ub4 attrtype, ErrorRecord& error) {
  const Column& column = param.statement()->columns[param.position - 1];
  switch (attrtype) {
    case kAttrDataType:
      Put<ub2>(attributep, sizep, column.type.code);
      return kSuccess;
    case kAttrDataSize:
      Put<ub2>(attributep, sizep, column.type.DataSize(param.statement()->service()->single_byte));
      return kSuccess;
    case kAttrCharsetForm:
      Put<ub1>(attributep, sizep, column.type.CharsetForm());
      return kSuccess;
    case kAttrCharSize:
      Put<ub2>(attributep, sizep, column.type.CharSize());
      return kSuccess;
    case kAttrCharUsed:
      Put<ub1>(attributep, sizep, column.type.char_semantics ? 1 : 0);
      return kSuccess;
    case kAttrName:
      *static_cast<const char**>(attributep) = column.name.c_str();
      if (sizep) *sizep = static_cast<ub4>(column.name.size());
      return kSuccess;
    default:
      return NotModelled(error, "describe attribute " + std::to_string(attrtype));
  }
}

Buffer MakeBuffer(void* valuep, sb4 value_sz, ub2 dty, void* indp, ub2* lengthp, ub2* rcodep) {
  return {valuep, value_sz, dty, static_cast<sb2*>(indp), lengthp, rcodep};
}

// The error record of the call under way on a session, while the call runs.
class CallUnderWay {
 public:
  CallUnderWay(Service& service, const ErrorRecord& error) : service_(service) { service_.call_error = &error; }
  ~CallUnderWay() { service_.call_error = nullptr; }
  CallUnderWay(const CallUnderWay&) = delete;
  CallUnderWay& operator=(const CallUnderWay&) = delete;

 private:
  Service& service_;
};

// One round trip to the server. With a call timeout, a call that waits longer fails with
// ORA-03156, and the session is lost, as the client does when the cleanup after the interrupted
// call cannot be relied on; every later call of the session then fails with ORA-03114. A break
// (OCIBreak) fails the call that waits with ORA-01013, the statement undone and the session kept;
// a break that found no call waiting fails the next call so, the stricter of what a real client
// may do with it.
template <typename Body>
sword RoundTrip(Service& service, const ErrorRecord& error, Body body) {
  ++g_round_trips;
  if (service.lost) throw OraFailure("ORA-03114: not connected to ORACLE");
  if (service.break_requested.exchange(false)) throw OraFailure(kUserCancel);
  const CallUnderWay call(service, error);
  service.call_timed_out = false;
  service.call_broken = false;
  service.call_deadline.reset();
  if (service.call_timeout_ms > 0)
    service.call_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(service.call_timeout_ms);
  try {
    return body();
  } catch (const OraFailure&) {
    if (service.call_broken) throw OraFailure(kUserCancel);
    if (!service.call_timed_out) throw;
    service.lost = true;
    throw OraFailure("ORA-03156: OCI call timed out");
  }
}

sword EndTransaction(void* svchp, void* errhp, void (*end)(Service&)) {
  return WithErrorHandle(errhp, [&](ErrorRecord& error) {
    Service* service = Find<Service>(svchp);
    if (!service) return kInvalidHandle;
    return RoundTrip(*service, error, [&] {
      end(*service);
      return kSuccess;
    });
  });
}

}  // namespace

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

STANDIN_EXPORT sword OCIEnvNlsCreate(void** envhpp, ub4 /*mode*/, void* /*ctxp*/, void* (*malocfp)(void*, size_t),
                                     void* (*ralocfp)(void*, void*, size_t), void (*mfreefp)(void*, void*),
                                     size_t xtramem_sz, void** /*usrmempp*/, ub2 charset, ub2 ncharset) {
  std::lock_guard lock(g_mutex);
  if (!envhpp) return kInvalidHandle;
  auto* env = new Env;
  *envhpp = Out(env);
  if (malocfp || ralocfp || mfreefp || xtramem_sz) return NotModelled(env->error, "memory callbacks or user memory");
  // The stand-in speaks UTF-8 only, so the environment must ask for AL32UTF8.
  if (charset != kAl32Utf8 || ncharset != kAl32Utf8) {
    Record(env->error, OraFailure("ORA-12715: invalid character set specified"));
    return kError;
  }
  return kSuccess;
}

STANDIN_EXPORT sword OCIHandleAlloc(const void* parenth, void** hndlpp, ub4 type, size_t xtramem_sz,
                                    void** /*usrmempp*/) {
  std::lock_guard lock(g_mutex);
  Env* env = Find<Env>(parenth);
  if (!env || !hndlpp) return kInvalidHandle;
  if (type != kHtypeError || xtramem_sz) return NotModelled(env->error, "handle type " + std::to_string(type));
  *hndlpp = Out(new ErrorHandle(env));
  return kSuccess;
}

STANDIN_EXPORT sword OCIHandleFree(void* hndlp, ub4 type) {
  std::lock_guard lock(g_mutex);
  Handle* handle = nullptr;
  if (type == kHtypeEnv) handle = Find<Env>(hndlp);
  if (type == kHtypeError) handle = Find<ErrorHandle>(hndlp);
  if (type == kHtypeStatement && Find<Statement>(hndlp))
    Misuse("OCIHandleFree on a statement from OCIStmtPrepare2; it must go with OCIStmtRelease");
  if (type == kHtypeService && Find<Service>(hndlp)) Misuse("OCIHandleFree on a service context from OCILogon2");
  if (!handle) Misuse("OCIHandleFree of a handle that is not live, or of another type than " + std::to_string(type));
  if (handle->children > 0) Misuse("an environment freed while handles made from it are still live");
  delete handle;
  return kSuccess;
}

STANDIN_EXPORT sword OCIDescriptorFree(void* descp, ub4 type) {
  std::lock_guard lock(g_mutex);
  Param* param = type == kDtypeParam ? Find<Param>(descp) : nullptr;
  if (!param) Misuse("OCIDescriptorFree of a descriptor that is not live, or of another type");
  std::erase(param->statement()->params, param);
  delete param;
  return kSuccess;
}

STANDIN_EXPORT sword OCILogon2(void* envhp, void* errhp, void** svchp, const OraText* username, ub4 uname_len,
                               const OraText* password, ub4 passwd_len, const OraText* dbname, ub4 dbname_len,
                               ub4 mode) {
  if (svchp) *svchp = nullptr;
  return WithErrorHandle(errhp, [&](ErrorRecord& error) {
    Env* env = Find<Env>(envhp);
    if (!env || !svchp) return kInvalidHandle;
    if (mode != 0) return NotModelled(error, "OCILogon2 mode " + std::to_string(mode));
    ++g_round_trips;
    auto text = [](const OraText* p, ub4 n) { return p ? std::string(reinterpret_cast<const char*>(p), n) : ""; };
    bool expiring = false;
    *svchp = Out(Logon(*env, text(username, uname_len), text(password, passwd_len), text(dbname, dbname_len),
                       expiring));
    if (!expiring) return kSuccess;
    Record(error, OraFailure("ORA-28002: the password will expire within 7 days"));
    return kSuccessWithInfo;
  });
}

// The stand-in answers as the Instant Client release it models.
STANDIN_EXPORT void OCIClientVersion(sword* major, sword* minor, sword* update, sword* patch, sword* port_update) {
  *major = ModelledRelease();
  *minor = *major == 19 ? 3 : 2;
  *update = 0;
  *patch = 0;
  *port_update = 0;
}

STANDIN_EXPORT sword OCILogoff(void* svchp, void* errhp) {
  return WithErrorHandle(errhp, [&](ErrorRecord&) {
    Service* service = Find<Service>(svchp);
    if (!service) Misuse("OCILogoff of a service context that is not live");
    if (service->children > 0) Misuse("OCILogoff while statements of the session are not released");
    // What the session did not commit is lost.
    sqlite3_exec(service->db, "ROLLBACK", nullptr, nullptr, nullptr);
    Retire(service);  // a break that comes now finds no session, rather than one half gone
    delete service;
    return kSuccess;
  });
}

STANDIN_EXPORT sword OCIStmtPrepare2(void* svchp, void** stmtp, void* errhp, const OraText* stmt, ub4 stmt_len,
                                     const OraText* key, ub4 /*key_len*/, ub4 /*language*/, ub4 mode) {
  return WithErrorHandle(errhp, [&](ErrorRecord& error) {
    Service* service = Find<Service>(svchp);
    if (!service || !stmtp) return kInvalidHandle;
    if (key || mode != 0) return NotModelled(error, "statement cache keys and prepare modes");
    *stmtp = Out(new Statement(service, std::string(reinterpret_cast<const char*>(stmt), stmt_len)));
    return kSuccess;
  });
}

STANDIN_EXPORT sword OCIStmtRelease(void* stmtp, void* errhp, const OraText* /*key*/, ub4 /*key_len*/,
                                    ub4 /*mode*/) {
  return WithErrorHandle(errhp, [&](ErrorRecord&) {
    Statement* stmt = Find<Statement>(stmtp);
    if (!stmt) Misuse("OCIStmtRelease of a statement that is not live");
    delete stmt;
    return kSuccess;
  });
}

STANDIN_EXPORT sword OCIStmtExecute(void* svchp, void* stmtp, void* errhp, ub4 iters, ub4 rowoff,
                                    const void* snap_in, void* snap_out, ub4 mode) {
  return WithErrorHandle(errhp, [&](ErrorRecord& error) {
    Service* service = Find<Service>(svchp);
    Statement* stmt = Find<Statement>(stmtp);
    if (!service || !stmt) return kInvalidHandle;
    if (stmt->service() != service) Misuse("OCIStmtExecute of a statement on another session's service context");
    if (rowoff || snap_in || snap_out) return NotModelled(error, "row offsets and snapshots");
    return RoundTrip(*service, error, [&] {
      ExecuteStatement(*stmt, iters, mode);
      return kSuccess;
    });
  });
}

STANDIN_EXPORT sword OCIStmtFetch2(void* stmtp, void* errhp, ub4 nrows, ub2 orientation, sb4 /*fetchOffset*/,
                                   ub4 /*mode*/) {
  return WithErrorHandle(errhp, [&](ErrorRecord& error) {
    Statement* stmt = Find<Statement>(stmtp);
    if (!stmt) return kInvalidHandle;
    if (orientation != kFetchNext && orientation != 0) return NotModelled(error, "scrollable fetch");
    return RoundTrip(*stmt->service(), error, [&] { return FetchRows(*stmt, nrows, error); });
  });
}

STANDIN_EXPORT sword OCIParamGet(const void* hndlp, ub4 htype, void* errhp, void** parmdpp, ub4 pos) {
  return WithErrorHandle(errhp, [&](ErrorRecord&) {
    Statement* stmt = htype == kHtypeStatement ? Find<Statement>(hndlp) : nullptr;
    if (!stmt || !parmdpp) return kInvalidHandle;
    if (!stmt->executed) throw OraFailure("ORA-24338: statement handle not executed");
    if (pos < 1 || pos > stmt->columns.size()) throw OraFailure("ORA-24334: no descriptor for this position");
    auto* param = new Param(stmt, pos);
    stmt->params.push_back(param);
    *parmdpp = Out(param);
    return kSuccess;
  });
}

STANDIN_EXPORT sword OCIAttrGet(const void* trgthndlp, ub4 trghndltyp, void* attributep, ub4* sizep, ub4 attrtype,
                                void* errhp) {
  return WithErrorHandle(errhp, [&](ErrorRecord& error) {
    if (!attributep) return kInvalidHandle;
    if (trghndltyp == kHtypeStatement) {
      Statement* stmt = Find<Statement>(trgthndlp);
      return stmt ? StatementAttribute(*stmt, attributep, sizep, attrtype, error) : kInvalidHandle;
    }
    if (trghndltyp == kDtypeParam || trghndltyp == kHtypeDescribe) {
      Param* param = Find<Param>(trgthndlp);
      return param ? ParamAttribute(*param, attributep, sizep, attrtype, error) : kInvalidHandle;
    }
    if (trghndltyp == kHtypeEnv && attrtype == kAttrCharsetId) {
      if (!Find<Env>(trgthndlp)) return kInvalidHandle;
      Put<ub2>(attributep, sizep, kAl32Utf8);
      return kSuccess;
    }
    return NotModelled(error, "attributes of handle type " + std::to_string(trghndltyp));
  });
}

STANDIN_EXPORT sword OCIAttrSet(void* trgthndlp, ub4 trghndltyp, void* attributep, ub4 /*size*/, ub4 attrtype,
                                void* errhp) {
  return WithErrorHandle(errhp, [&](ErrorRecord& error) {
    if (trghndltyp == kHtypeService && attrtype == kAttrCallTimeout) {
      if (ModelledRelease() < 18) throw OraFailure("ORA-24315: illegal attribute type");
      Service* service = Find<Service>(trgthndlp);
      if (!service || !attributep) return kInvalidHandle;
      std::memcpy(&service->call_timeout_ms, attributep, sizeof service->call_timeout_ms);
      return kSuccess;
    }
    if (trghndltyp != kHtypeBind || attrtype != kAttrMaxDataSize)
      return NotModelled(error, "setting attribute " + std::to_string(attrtype) + " of handle type " +
                                    std::to_string(trghndltyp));
    Bind* bind = Find<Bind>(trgthndlp);
    if (!bind || !attributep) return kInvalidHandle;
    std::memcpy(&bind->max_data_size, attributep, sizeof bind->max_data_size);
    return kSuccess;
  });
}

STANDIN_EXPORT sword OCIDefineByPos(void* stmtp, void** defnpp, void* errhp, ub4 position, void* valuep,
                                    sb4 value_sz, ub2 dty, void* indp, ub2* rlenp, ub2* rcodep, ub4 mode) {
  return WithErrorHandle(errhp, [&](ErrorRecord& error) {
    Statement* stmt = Find<Statement>(stmtp);
    if (!stmt || !defnpp) return kInvalidHandle;
    if (dty != kSqltStr && dty != kSqltChr && dty != kSqltAfc) return NotModelled(error, "define type " + std::to_string(dty));
    if (mode != 0) return NotModelled(error, "define mode " + std::to_string(mode));
    if (!valuep || value_sz <= (dty == kSqltStr ? 1 : 0)) throw OraFailure("ORA-01458: invalid length inside variable character string");
    Buffer& define = stmt->defines[position] = MakeBuffer(valuep, value_sz, dty, indp, rlenp, rcodep);
    *defnpp = &define;
    return kSuccess;
  });
}

STANDIN_EXPORT sword OCIBindByPos(void* stmtp, void** bindpp, void* errhp, ub4 position, void* valuep,
                                  sb4 value_sz, ub2 dty, void* indp, ub2* alenp, ub2* rcodep, ub4 maxarr_len,
                                  ub4* curelep, ub4 mode) {
  return WithErrorHandle(errhp, [&](ErrorRecord& error) {
    Statement* stmt = Find<Statement>(stmtp);
    if (!stmt || !bindpp) return kInvalidHandle;
    if (dty != kSqltStr && dty != kSqltChr && dty != kSqltAfc) return NotModelled(error, "bind type " + std::to_string(dty));
    if (maxarr_len || curelep || mode != 0) return NotModelled(error, "array binds and bind modes");
    if (position < 1) throw OraFailure("ORA-01036: illegal variable name/number");
    // Binding a position again replaces its bind handle, as the real client does.
    auto& bind = stmt->binds[position];
    bind = std::make_unique<Bind>(stmt, MakeBuffer(valuep, value_sz, dty, indp, alenp, rcodep));
    *bindpp = Out(bind.get());
    return kSuccess;
  });
}

STANDIN_EXPORT sword OCIErrorGet(void* hndlp, ub4 recordno, OraText* /*sqlstate*/, sb4* errcodep, OraText* bufp,
                                 ub4 bufsiz, ub4 type) {
  std::lock_guard lock(g_mutex);
  ErrorRecord* record = nullptr;
  if (type == kHtypeError) {
    if (ErrorHandle* error = Find<ErrorHandle>(hndlp)) record = &error->error;
  } else if (type == kHtypeEnv) {
    if (Env* env = Find<Env>(hndlp)) record = &env->error;
  }
  if (!record) return kInvalidHandle;
  if (recordno != 1 || !record->set) return kNoData;
  if (errcodep) *errcodep = record->code;
  if (bufp && bufsiz > 0) {
    // The real client ends its texts with a line feed.
    const std::string text = record->text + "\n";
    const size_t n = std::min<size_t>(text.size(), bufsiz - 1);
    std::memcpy(bufp, text.data(), n);
    bufp[n] = '\0';
  }
  return kSuccess;
}

// From any thread, beside a call of the session that may be waiting: without the call lock, which
// that call holds. A service context that is not live (logged off, perhaps while the break was on
// its way) is a misuse, as the real client may use freed memory then; so is a break through the
// error handle of the call it breaks, which the real client would make wait for that call.
STANDIN_EXPORT sword OCIBreak(void* hndlp, void* errhp) {
  const ErrorRecord* own = nullptr;
  if (!VisitLive<ErrorHandle>(errhp, [&](ErrorHandle& error) { own = &error.error; })) return kInvalidHandle;
  const bool live = VisitLive<Service>(hndlp, [&](Service& service) {
    if (service.call_error == own) Misuse("OCIBreak through the error handle of the call it is to break");
    service.break_requested = true;
  });
  if (!live) Misuse("OCIBreak of a service context that is not live");
  return kSuccess;
}

STANDIN_EXPORT sword OCITransCommit(void* svchp, void* errhp, ub4 /*flags*/) {
  return EndTransaction(svchp, errhp, Commit);
}

STANDIN_EXPORT sword OCITransRollback(void* svchp, void* errhp, ub4 /*flags*/) {
  return EndTransaction(svchp, errhp, Rollback);
}

// Not part of OCI: how many round trips to the server this process's calls began, so that tests
// see which of the layer's calls reached the server.
STANDIN_EXPORT size_t velquor_standin_round_trips() { return g_round_trips; }

// Not part of OCI: how many handles are live, so that tests see what the layer did not free.
STANDIN_EXPORT size_t velquor_standin_live_handles() {
  std::lock_guard lock(g_mutex);
  return LiveHandleCount();
}
