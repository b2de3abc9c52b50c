#include "integration/firebird/firebird_database.h"

#include <algorithm>
#include <exception>

#include "integration/errors.h"
#include "integration/firebird/firebird_client.h"
#include "integration/firebird/firebird_transaction.h"

namespace velquor::firebird {

FirebirdDatabase::FirebirdDatabase() : watch_(std::make_unique<CallWatch>()) {}

void FirebirdDatabase::SetOnCallEnded(std::function<void()> on_call_ended) {
  watch_->SetOnCallEnded(std::move(on_call_ended));
}

FirebirdDatabase::~FirebirdDatabase() {
  try {
    Close();
  } catch (...) {
    // A destructor must not throw; Close has let go of the attachment either way.
  }
}

void FirebirdDatabase::SetDatabaseName(const std::string& path) { database_name_ = path; }

void FirebirdDatabase::SetLogin(const std::string& user, const std::string& password) {
  user_ = user;
  password_ = password;
}

void FirebirdDatabase::SetCharacterSet(const std::string& name) { character_set_ = name; }

void FirebirdDatabase::Open() {
  if (Connected()) return;
  // An empty name would reach the server as a file it cannot open; refuse it here instead.
  if (database_name_.empty()) throw Error("Database name is missing");
  auto attachment = std::make_unique<Attachment>(
      AttachParameters{database_name_, user_, password_, character_set_, connect_timeout_, call_timeout_}, *watch_);
  if (!tag_.empty()) TagAttachment(*attachment, tag_);
  attachment_ = std::move(attachment);
}

void FirebirdDatabase::Close() {
  if (!attachment_) return;
  // Everything is let go even when the client reports errors; the first of them is raised.
  std::exception_ptr first_error;
  // Must come before the rollbacks and the detach, which would otherwise run under the ordinary
  // call limit and be ended by an earlier CancelCalls.
  attachment_->BeginClosing(close_timeout_);
  for (FirebirdTransaction* transaction : transactions_) {
    transaction->ReleaseTables();
    if (!transaction->Active()) continue;
    try {
      transaction->Rollback();
    } catch (...) {
      if (!first_error) first_error = std::current_exception();
    }
  }
  // Moved to a local first, so Connected() is already false if Detach throws, while
  // ConnectionGone() can still be asked below.
  const std::unique_ptr<Attachment> attachment = std::move(attachment_);
  attachment_id_ = 0;
  try {
    attachment->Detach();
  } catch (...) {
    if (!first_error) first_error = std::current_exception();
  }
  if (first_error && !attachment->ConnectionGone()) std::rethrow_exception(first_error);
}

bool FirebirdDatabase::Connected() const { return attachment_ != nullptr; }

Attachment& FirebirdDatabase::OpenAttachment() {
  if (!attachment_) throw Error("The database is not open");
  return *attachment_;
}

int64_t FirebirdDatabase::AttachmentId() {
  // Close sets the id back to 0, so an id read on one connection is not handed out on the next.
  if (attachment_id_ == 0) attachment_id_ = OwnAttachmentId(OpenAttachment());
  return attachment_id_;
}

bool FirebirdDatabase::AttachmentAlive(int64_t id) { return OwnAttachmentAlive(OpenAttachment(), id); }

std::vector<TaggedAttachment> FirebirdDatabase::TaggedAttachments(const std::string& prefix) {
  return firebird::TaggedAttachments(OpenAttachment(), prefix);
}

bool FirebirdDatabase::EndTaggedAttachment(const TaggedAttachment& other, std::chrono::milliseconds wait) {
  return firebird::EndTaggedAttachment(OpenAttachment(), other, wait);
}

bool FirebirdDatabase::CallsBroken() const { return attachment_ && attachment_->CallsBroken(); }

// Uses only the watch, which exists before Open has set attachment_, so an attach in progress can
// be reached too.
void FirebirdDatabase::CancelCalls(const std::string& reason) { watch_->CancelAll(reason); }

}  // namespace velquor::firebird
