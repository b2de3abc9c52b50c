#pragma once

#include <chrono>
#include <functional>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "integration/firebird/own_attachments.h"
#include "integration/time_limits.h"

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
  const std::string& User() const { return user_; }
  // "ISO8859_1" in the service; empty (no character set at all) in the panel's test.
  void SetCharacterSet(const std::string& name);
  // How long the attach may take, and each later call; kDatabaseTimeLimits' unless set.
  void SetConnectTimeout(std::chrono::seconds timeout) { connect_timeout_ = timeout; }
  void SetCallTimeout(std::chrono::milliseconds timeout) { call_timeout_ = timeout; }
  void SetCloseTimeout(std::chrono::milliseconds timeout) { close_timeout_ = timeout; }

  // Throws "Database name is missing" for an empty path before any server is contacted, and
  // the client's own message for everything else (FirebirdError).
  void Open();
  // Ends an open transaction without storing anything and closes its tables; no error when closed,
  // nor when the connection was lost (the server rolls back on its own). Its
  // calls run under the close limit, even after CancelCalls: a stop closes cleanly.
  void Close();
  bool Connected() const;
  // Whether, on the open connection, a call was given up (cancelled or aborted, see CallWatch) or
  // found the connection lost: nothing more can be relied on through it.
  bool CallsBroken() const;
  // The open connection's MON$ATTACHMENT_ID, read once a connection.
  int64_t AttachmentId();
  // Whether another connection of the same login is there, through the open one (see
  // own_attachments.h).
  bool AttachmentAlive(int64_t id);
  // The tag every connection sets as it opens (see own_attachments.h); none when empty.
  void SetConnectionTag(const std::string& tag) { tag_ = tag; }
  std::vector<TaggedAttachment> TaggedAttachments(const std::string& prefix);
  bool EndTaggedAttachment(const TaggedAttachment& other, std::chrono::milliseconds wait);
  // From any thread, for a process that is ending: the call in hand (the attach included) and
  // every later one is cancelled at once, reason going into their messages.
  void CancelCalls(const std::string& reason);
  // Told after each call of this connection returned or failed (see CallWatch::SetOnCallEnded).
  void SetOnCallEnded(std::function<void()> on_call_ended);

 private:
  friend class FirebirdTransaction;
  // The attachment of the open connection; throws when it is closed.
  Attachment& OpenAttachment();
  std::string database_name_;
  std::string user_;
  std::string password_;
  std::string character_set_;
  std::string tag_;
  std::chrono::seconds connect_timeout_ = kDatabaseTimeLimits.firebird_connect;
  std::chrono::milliseconds call_timeout_ = kDatabaseTimeLimits.firebird_call;
  std::chrono::milliseconds close_timeout_ = kDatabaseTimeLimits.firebird_close;
  std::unique_ptr<CallWatch> watch_;  // before the attachment, which it must outlive
  std::unique_ptr<Attachment> attachment_;
  int64_t attachment_id_ = 0;  // 0 until read
  std::vector<FirebirdTransaction*> transactions_;
};

}  // namespace velquor::firebird
