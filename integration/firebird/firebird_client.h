#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "integration/firebird/call_watch.h"
#include "integration/time_limits.h"

// The Firebird client library, loaded at run time, seen through C++ types. Every call into the
// library lives in firebird_client.cpp; failures arrive as FirebirdError with the client's text.

namespace Firebird {
class IAttachment;
class IMessageMetadata;
class IStatement;
class ITransaction;
}  // namespace Firebird

namespace velquor::firebird {

// The file the next load tries; once a load has succeeded the library stays loaded. For tests.
void UseClientLibrary(const std::string& file_name);

// Shuts the client library down in order, once, if it was loaded: for the end of a program,
// after every attachment is closed, so that the library's threads and the embedded engine are
// gone before the exit handlers run. The client is not to be used afterwards.
void ShutdownClient();

struct AttachParameters {
  std::string database;
  std::string user;
  std::string password;
  std::string character_set;  // empty: no lc_ctype at all
  // The longest the attach may take, reaching the server included (the embedded engine needs none).
  std::chrono::seconds connect_timeout = kDatabaseTimeLimits.firebird_connect;
  // The longest each later call on the attachment may take.
  std::chrono::milliseconds call_timeout = kDatabaseTimeLimits.firebird_call;
};

class Attachment {
 public:
  // Loads the client library if needed, then attaches in SQL dialect 3. watch keeps the time
  // limits of the attach and of every later call on the attachment, and must outlive it. A call
  // past its limit is cancelled through the client (fb_cancel_raise) and then aborted
  // (fb_cancel_abort, which closes the connection); an attach past its limit has its network
  // connection shut down. Such a call fails with the client's error, a line saying why added.
  Attachment(const AttachParameters& parameters, CallWatch& watch);
  ~Attachment();  // detaches quietly
  Attachment(const Attachment&) = delete;
  Attachment& operator=(const Attachment&) = delete;

  // From here on, the calls that let go of the attachment (rollbacks, the detach): each within
  // limit, and not ended by the watch's CancelAll, so that a stop still closes cleanly.
  void BeginClosing(std::chrono::milliseconds limit);
  // Detaches; the attachment is gone afterwards even when the client reports an error.
  void Detach();
  // Whether the connection is gone: a call had to be aborted, which took the connection with it,
  // or a call found it lost. Every later call fails; the server rolls back on its own.
  bool ConnectionGone() const { return aborted_ || lost_; }
  // Whether the watch ended a call (cancelled or aborted it), or a call found the connection
  // lost: what was in hand may or may not have happened on the server.
  bool CallsBroken() const { return given_up_ || aborted_ || lost_; }

 private:
  friend class TransactionHandle;
  friend class Statement;
  // Runs body as one call on the attachment, within its time limit.
  template <typename Body>
  auto Call(Body&& body);

  Firebird::IAttachment* handle_;
  CallWatch& watch_;
  std::chrono::milliseconds call_timeout_;
  CallWatch::OnCancelAll on_cancel_ = CallWatch::OnCancelAll::kEnds;
  // Set on the watch's thread, read on the caller's.
  std::atomic<bool> given_up_{false};
  std::atomic<bool> aborted_{false};
  bool lost_ = false;
};

// What a read does with a row that another transaction has changed and not committed yet.
enum class UncommittedRows {
  kReadPast,    // reads the last committed version (rec_version)
  kConflict,    // fails at once with the client's conflict error (no_rec_version)
};

// A transaction with read_committed and nowait.
class TransactionHandle {
 public:
  explicit TransactionHandle(Attachment& attachment, UncommittedRows uncommitted = UncommittedRows::kReadPast);
  ~TransactionHandle();  // rolls back quietly
  TransactionHandle(const TransactionHandle&) = delete;
  TransactionHandle& operator=(const TransactionHandle&) = delete;

  // On success the transaction is over; on failure it is still open and the error is thrown.
  void Commit();
  // The transaction is over afterwards even when the client reports an error.
  void Rollback();

 private:
  friend class Statement;
  Attachment& attachment_;
  Firebird::ITransaction* handle_;
};

struct Date {
  int year, month, day;
};
struct TimeOfDay {
  int hour, minute, second, millisecond;
};
// A parameter value: NULL, text in the connection's character set (sent with its own length, so
// the server refuses what does not fit), a date or a time of day.
using ParameterValue = std::variant<std::monostate, std::string, Date, TimeOfDay>;

enum class ColumnKind { kText, kDate, kTime, kInteger, kOther };
struct Column {
  std::string name;
  ColumnKind kind;
};

// A row as the server renders each column in text; nullopt for NULL.
using TextRow = std::vector<std::optional<std::string>>;

// A statement prepared in dialect 3 with positional parameters ("?").
class Statement {
 public:
  Statement(Attachment& attachment, TransactionHandle& transaction, const std::string& sql);
  ~Statement();  // frees quietly
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  std::vector<Column> OutputColumns() const;
  // Runs the statement; one that returns values (insert ... returning) gives its row.
  std::optional<TextRow> Execute(TransactionHandle& transaction, const std::vector<ParameterValue>& parameters);
  // Runs a select and fetches every row.
  std::vector<TextRow> Fetch(TransactionHandle& transaction, const std::vector<ParameterValue>& parameters = {});

 private:
  Attachment& attachment_;
  Firebird::IStatement* handle_;
  Firebird::IMessageMetadata* input_;
  Firebird::IMessageMetadata* output_;
};

}  // namespace velquor::firebird
