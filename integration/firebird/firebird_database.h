#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "integration/database_time_limits.h"

namespace velquor::firebird {

class Attachment;  // the client's attachment; defined where the Firebird API calls live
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
  // How long a server may take to answer the attach; kDatabaseTimeLimits' unless set.
  void SetConnectTimeout(std::chrono::seconds timeout) { connect_timeout_ = timeout; }

  // Throws "Database name is missing" for an empty path before any server is contacted, and
  // the client's own message for everything else (FirebirdError).
  void Open();
  // Ends an open transaction without storing anything and closes its tables; no error when closed.
  void Close();
  bool Connected() const;

 private:
  friend class FirebirdTransaction;
  std::string database_name_;
  std::string user_;
  std::string password_;
  std::string character_set_;
  std::chrono::seconds connect_timeout_ = kDatabaseTimeLimits.firebird_connect;
  std::unique_ptr<Attachment> attachment_;
  std::vector<FirebirdTransaction*> transactions_;
};

}  // namespace velquor::firebird
