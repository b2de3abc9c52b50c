#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "integration/time_limits.h"

namespace velquor::oracle {

class OracleQuery;
class Session;  // the logged-on client handles; defined where the OCI calls live

// Carries the TNS directory handed to the Oracle client when the library is first loaded;
// one link serves every connection of the program, as the library is loaded once.
class OracleDriverLink {
 public:
  void SetTnsDirectory(std::string directory) { tns_directory_ = std::move(directory); }
  const std::string& TnsDirectory() const { return tns_directory_; }

 private:
  std::string tns_directory_;
};

// One Oracle connection, opened from a parameter list of "Name=value" lines:
// "Database=", "User_Name=", "Password=", "AuthMode=Normal", "DriverID=Ora".
class OracleConnection {
 public:
  explicit OracleConnection(OracleDriverLink& link);
  ~OracleConnection();
  OracleConnection(const OracleConnection&) = delete;
  OracleConnection& operator=(const OracleConnection&) = delete;

  void ClearParams();
  void AddParam(const std::string& line);
  const std::vector<std::string>& Params() const { return params_; }
  // The longest a round trip of the next logon may take; kDatabaseTimeLimits' unless set.
  void SetCallTimeout(std::chrono::milliseconds timeout) { call_timeout_ = timeout; }
  // Told on the calling thread after each call of the connection that went to the server
  // returned, answered or failed: the logon, and each execute, fetch, commit and rollback of its
  // queries; from the next logon on.
  void SetOnCallReturned(std::function<void()> on_call_returned) { on_call_returned_ = std::move(on_call_returned); }

  // Loads the client library when it is not loaded yet (setting TNS_ADMIN first when the
  // link's directory is not empty) and logs on. Throws OracleError with the client's text;
  // a failed open leaves the connection closed.
  void Open();
  // Closes every query of the connection, then logs off. Closing a closed connection is no error.
  void Close();
  bool Connected() const;
  // From another thread: the call under way on the session, or its next one, ends with the
  // client's ORA-01013 (see Session::Break); nothing when the connection is closed or closing.
  // Throws OracleError when the client refuses the break.
  void BreakCall();

 private:
  friend class OracleQuery;
  std::string Param(const std::string& name) const;

  OracleDriverLink& link_;
  std::vector<std::string> params_;
  std::chrono::milliseconds call_timeout_ = kDatabaseTimeLimits.oracle_call;
  std::function<void()> on_call_returned_;
  // Set and dropped under session_mutex_, which BreakCall holds while it uses the session: a
  // session being logged off is out of its reach. The connection's own thread reads it freely.
  std::mutex session_mutex_;
  std::unique_ptr<Session> session_;
  std::vector<OracleQuery*> queries_;
};

// Replaces the parameter list with the five parameters of an ordinary login, in their order:
// "Database=", "User_Name=", "Password=", "AuthMode=Normal", "DriverID=Ora".
void SetLoginParams(OracleConnection& connection, const std::string& database,
                    const std::string& user, const std::string& password);

}  // namespace velquor::oracle
