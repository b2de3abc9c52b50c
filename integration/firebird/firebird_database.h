#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "integration/database_time_limits.h"

namespace velquor::firebird {

class Attachment;  // the client's attachment; defined where the Firebird API calls live
class CallWatch;   // keeps the time limits of its calls
class FirebirdTransaction;

// A Firebird connection: path, login and character set are set while closed, then Open
// attaches in dialect 3.
class FirebirdDatabase {
 public:
  FirebirdDatabase();
  ~FirebirdDatabase();  // closes quietly
  FirebirdDatabase(const FirebirdDatabase&) = delete;
  FirebirdDatabase& operator=(const FirebirdDatabase&) = delete;

  void SetDatabaseName(const std::string& path);
  void SetLogin(const std::string& user, const std::string& password);
  // "ISO8859_1" in the service; empty (no character set at all) in the panel's test.
  void SetCharacterSet(const std::string& name);
  // How long the attach may take, and each later call; kDatabaseTimeLimits' unless set.
  void SetConnectTimeout(std::chrono::seconds timeout) { connect_timeout_ = timeout; }
  void SetCallTimeout(std::chrono::milliseconds timeout) { call_timeout_ = timeout; }

  // Throws "Database name is missing" for an empty path before any server is contacted, and
  // the client's own message for everything else (FirebirdError).
  void Open();
  // Ends an open transaction without storing anything and closes its tables; no error when closed,
  // nor when the connection was lost to an aborted call (the server rolls back on its own).
  void Close();
  bool Connected() const;
  // Whether a call on the open connection had to be aborted (see CallWatch): the connection is
  // gone, and every later call on it fails at once.
  bool ConnectionAborted() const;
  // From any thread, for a process that is ending: the call in hand (the attach included) and
  // every later one is cancelled at once, reason going into their messages.
  void CancelCalls(const std::string& reason);

 private:
  friend class FirebirdTransaction;
  std::string database_name_;
  std::string user_;
  std::string password_;
  std::string character_set_;
  std::chrono::seconds connect_timeout_ = kDatabaseTimeLimits.firebird_connect;
  std::chrono::milliseconds call_timeout_ = kDatabaseTimeLimits.firebird_call;
  std::unique_ptr<CallWatch> watch_;  // before the attachment, which it must outlive
  std::unique_ptr<Attachment> attachment_;
  std::vector<FirebirdTransaction*> transactions_;
};

}  // namespace velquor::firebird
