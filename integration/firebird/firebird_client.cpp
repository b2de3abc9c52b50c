#include "integration/firebird/firebird_client.h"

#include <dlfcn.h>
#include <locale.h>
#include <firebird/Interface.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "integration/errors.h"
#include "integration/firebird/database_name.h"
#include "integration/firebird/embedded_owner.h"
#include "integration/firebird/engine_texts.h"
#include "integration/firebird/lock_folder.h"
#include "integration/system/library_places.h"
#include "integration/system/opened_sockets.h"
#include "integration/text_encoding.h"

namespace velquor::firebird {
namespace {

constexpr unsigned kDialect = 3;
constexpr unsigned kNullable = 1;  // the low bit of a message field's type
// Output columns that are not text arrive rendered in text of at most this many bytes.
constexpr unsigned kRenderedLength = 64;
// The longest text a message field carries, which is also the longest a text column can hold.
// A longer text is sent cut to this length: still too long for any column, it is refused by the
// server all the same, where its whole length would not even fit the field's length word.
constexpr size_t kLongestText = 32765;

// The reason our own shutdown gives; the library's own reasons are negative.
constexpr int kOwnShutdownReason = 1;

struct Client {
  Firebird::IMaster* master;
  Firebird::IProvider* provider;
  Firebird::IUtil* util;
  int (*shutdown)(unsigned timeout_ms, int reason);
};

std::mutex client_mutex;
std::string client_file = "libfbclient.so.2";
std::optional<Client> client;
bool client_shut_down = false;

// The library shuts every attachment down on its own when SIGINT or SIGTERM reaches one of its
// threads, which would cut a pass short. The program takes those signals itself and shuts the
// library down once, after the last attachment is closed; the shutdown at exit stays allowed.
int RefuseShutdownsNotOurs(const int reason, const int, void*) {
  return reason == kOwnShutdownReason || reason == fb_shutrsn_exit_called ? 0 : 1;
}

template <typename Function>
Function EntryPoint(void* library, const char* name) {
  auto entry = reinterpret_cast<Function>(dlsym(library, name));
  if (!entry) {
    dlclose(library);
    throw FirebirdError(0, "The Firebird client library " + client_file + " has no " + name);
  }
  return entry;
}

// The library stays loaded for the rest of the process once it has been found; a failed load is
// tried again at the next call.
const Client& LoadedClient() {
  std::lock_guard lock(client_mutex);
  if (client) return *client;
  // Root runs what the library, the engine and its plugins hold: none from a place another user
  // could change.
  const char* library_path = std::getenv("LD_LIBRARY_PATH");
  std::vector<std::string> folders;
  // The client's folder holds its configuration, which names the engine's and plugins' modules.
  if (const char* home = std::getenv("FIREBIRD"); home && *home) {
    folders.push_back(home);
    folders.push_back(std::string(home) + "/plugins");
  }
  if (const std::string refusal = RootLibraryRefusal(library_path ? library_path : "", folders); !refusal.empty())
    throw FirebirdError(0, "The Firebird client library could not be loaded: " + refusal);
  // The embedded engine comes in with the library and reads its lock folder as it starts.
  UsePrivateLockFolder();
  void* library = dlopen(client_file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    throw FirebirdError(0, "The Firebird client library could not be loaded: " + std::string(dlerror()));
  }
  auto master_entry = EntryPoint<Firebird::IMaster* (*)()>(library, "fb_get_master_interface");
  auto add_callback = EntryPoint<ISC_STATUS (*)(ISC_STATUS*, FB_SHUTDOWN_CALLBACK, int, void*)>(
      library, "fb_shutdown_callback");
  auto shutdown = EntryPoint<int (*)(unsigned, int)>(library, "fb_shutdown");
  ISC_STATUS_ARRAY status{};
  if (add_callback(status, RefuseShutdownsNotOurs, fb_shut_confirmation, nullptr) != 0) {
    dlclose(library);
    throw FirebirdError(status[1], "The Firebird client library refused the shutdown callback");
  }
  Firebird::IMaster* master = master_entry();
  client = Client{master, master->getDispatcher(), master->getUtilInterface(), shutdown};
  return *client;
}

// Whether any code of a status vector says the connection is gone: the network failed, or the
// server, the database or the attachment was shut down (a restart, an administrator's end of it).
template <size_t N>
bool HasCode(const intptr_t* errors, const intptr_t (&codes)[N]) {
  for (const intptr_t* arg = errors; *arg != isc_arg_end; arg += *arg == isc_arg_cstring ? 3 : 2) {
    if (*arg == isc_arg_gds && std::find(std::begin(codes), std::end(codes), arg[1]) != std::end(codes)) return true;
  }
  return false;
}

bool ConnectionLost(const intptr_t* errors) {
  static constexpr intptr_t kLost[] = {isc_network_error, isc_net_read_err,       isc_net_write_err,
                                       isc_conn_lost,     isc_lost_db_connection, isc_shutdown,
                                       isc_att_shutdown,  isc_bad_db_handle};
  return HasCode(errors, kLost);
}

// Whether a unique key is taken: by a committed row, or (with nowait) by an insert another
// transaction holds uncommitted, which Firebird 3 and 4 both report as a conflict.
bool KeyConflict(const intptr_t* errors) {
  static constexpr intptr_t kTaken[] = {isc_unique_key_violation, isc_no_dup, isc_lock_conflict, isc_deadlock,
                                        isc_update_conflict};
  return HasCode(errors, kTaken);
}

FirebirdError ToError(Firebird::IUtil* util, Firebird::IStatus* status) {
  char text[4096];
  unsigned length = util->formatStatus(text, sizeof text, status);
  std::string message(text, std::min<size_t>(length, sizeof text));
  while (!message.empty() && (message.back() == '\n' || message.back() == '\0')) message.pop_back();
  // The server words its messages in the connection's character set, ISO8859_1, and falls back
  // to UTF-8 for a message holding a character that set lacks (such as the euro sign).
  if (!IsValidUtf8(message)) message = Latin1ToUtf8(message);
  const intptr_t* errors = status->getErrors();
  return FirebirdError(errors[0] == isc_arg_gds ? static_cast<long>(errors[1]) : 0, message, ConnectionLost(errors),
                       KeyConflict(errors));
}

// The on-disk structures of an isc_wrong_ods error: the file's and the engine's.
std::optional<std::pair<OnDiskStructure, OnDiskStructure>> OtherOnDiskStructure(const intptr_t* errors) {
  for (const intptr_t* arg = errors; *arg != isc_arg_end; arg += *arg == isc_arg_cstring ? 3 : 2) {
    if (*arg != isc_arg_gds || arg[1] != isc_wrong_ods) continue;
    // The file's name, then four numbers: found major and minor, supported major and minor.
    std::vector<unsigned> numbers;
    for (const intptr_t* word = arg + 2; *word != isc_arg_end && *word != isc_arg_gds && numbers.size() < 4;
         word += *word == isc_arg_cstring ? 3 : 2) {
      if (*word == isc_arg_number) numbers.push_back(static_cast<unsigned>(word[1]));
    }
    if (numbers.size() == 4) return std::pair{OnDiskStructure{numbers[0], numbers[1]}, OnDiskStructure{numbers[2], numbers[3]}};
  }
  return std::nullopt;
}

// What the attach of a name puts in its configuration: a file path goes to the embedded engine
// alone (of Firebird 4 or 3, whichever the client brings), never on to a server on this machine
// when the engine is missing; a server name without a port reaches Firebird's own port whatever
// the port files of the Firebird versions installed beside each other say.
std::string AttachConfiguration(const std::string& database) {
  return NamesAServer(database) ? "RemoteServicePort = 3050" : "Providers = Engine13, Engine12";
}

// Runs body with a status that throws, and turns the client's error into a FirebirdError.
template <typename Body>
auto WithStatus(Body&& body) {
  const Client& loaded = LoadedClient();
  Firebird::IStatus* raw = loaded.master->getStatus();
  struct Disposer {
    Firebird::IStatus* status;
    ~Disposer() { status->dispose(); }
  } disposer{raw};
  Firebird::ThrowStatusWrapper status(raw);
  try {
    return body(&status, loaded);
  } catch (const Firebird::FbException& error) {
    throw ToError(loaded.util, error.getStatus());
  }
}

// Gives up a reference-counted client object at the end of a scope unless it was handed on.
template <typename T>
struct Released {
  T* object;
  ~Released() {
    if (object) object->release();
  }
  T* Take() { return std::exchange(object, nullptr); }
};

struct DisposedBuilder {
  Firebird::IXpbBuilder* builder;
  ~DisposedBuilder() { builder->dispose(); }
};

// LC_CTYPE of the calling thread set to C.UTF-8 for the lifetime of the object.
class ScopedUtf8Locale {
 public:
  ScopedUtf8Locale() : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0))) {
    if (locale_) previous_ = uselocale(locale_);
  }
  ~ScopedUtf8Locale() {
    if (!locale_) return;
    uselocale(previous_);
    freelocale(locale_);
  }
  ScopedUtf8Locale(const ScopedUtf8Locale&) = delete;
  ScopedUtf8Locale& operator=(const ScopedUtf8Locale&) = delete;

 private:
  locale_t locale_;
  locale_t previous_ = nullptr;
};

bool IsText(unsigned type) { return type == SQL_TEXT || type == SQL_VARYING; }

ColumnKind KindOf(unsigned type, int scale) {
  if (IsText(type)) return ColumnKind::kText;
  if (type == SQL_TYPE_DATE) return ColumnKind::kDate;
  if (type == SQL_TYPE_TIME) return ColumnKind::kTime;
  if ((type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64) && scale == 0) {
    return ColumnKind::kInteger;
  }
  return ColumnKind::kOther;
}

template <typename... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};
template <typename... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;  // clang 14 does not deduce it for aggregates

}  // namespace

void UseClientLibrary(const std::string& file_name) {
  std::lock_guard lock(client_mutex);
  client_file = file_name;
}

namespace {

// Asks the client to cancel (fb_cancel_raise) or abort (fb_cancel_abort) the call in hand on an
// attachment, from another thread. A call that has just ended leaves nothing to cancel, which is
// no failure; nor is anything else the client says here: the call's own error tells.
void CancelOperation(Firebird::IAttachment* attachment, int option) {
  try {
    const Client& loaded = LoadedClient();
    Firebird::IStatus* status = loaded.master->getStatus();
    Firebird::CheckStatusWrapper wrapper(status);
    attachment->cancelOperation(&wrapper, option);
    status->dispose();
  } catch (...) {
    // the call ends by its own limit or error all the same
  }
}

// A call on an attachment is ended through the client: cancelled, which a server that answers
// acts on, then aborted, which closes the connection. It holds a reference on the attachment
// while the call is in hand: a detach that succeeds frees the client's own, and the watch may
// still be about to cancel.
class CallEnding final : public CallWatch::Ending {
 public:
  CallEnding(Firebird::IAttachment* attachment, std::atomic<bool>& given_up, std::atomic<bool>& aborted)
      : attachment_(attachment), given_up_(given_up), aborted_(aborted) {
    attachment_->addRef();
  }
  ~CallEnding() { attachment_->release(); }
  CallEnding(const CallEnding&) = delete;
  CallEnding& operator=(const CallEnding&) = delete;
  void Cancel() override {
    given_up_ = true;
    CancelOperation(attachment_, fb_cancel_raise);
  }
  void Abort() override {
    CancelOperation(attachment_, fb_cancel_abort);
    aborted_ = true;
  }
  static std::string Note(const CallWatch::Outcome& outcome) {
    return outcome.cause + (outcome.aborted ? ": the call was cancelled and its connection closed"
                                            : ": the call was cancelled");
  }

 private:
  Firebird::IAttachment* attachment_;
  std::atomic<bool>& given_up_;
  std::atomic<bool>& aborted_;
};

// An attach has no attachment to cancel yet: it is ended through its network connection, the one
// socket opened while it runs, which the client's own connect timeout does not cover.
class AttachEnding final : public CallWatch::Ending {
 public:
  AttachEnding() : before_(OpenSockets()) {}
  void Cancel() override { ShutDownSocketsOpenedSince(before_); }
  // The client tries the next address of the host when a connect fails.
  void Abort() override { ShutDownSocketsOpenedSince(before_); }
  static std::string Note(const CallWatch::Outcome& outcome) {
    return outcome.cause + ": the connection attempt was given up";
  }

 private:
  const std::set<ino_t> before_;
};

// Runs body as one call, which watch ends through ending once it goes past limit; the error of a
// call so ended says why.
template <typename Ending, typename Body>
auto Watched(CallWatch& watch, std::chrono::milliseconds limit, Ending& ending, Body&& body,
             CallWatch::OnCancelAll on_cancel = CallWatch::OnCancelAll::kEnds) {
  const CallWatch::Call call(watch, limit, ending, on_cancel);
  try {
    return body();
  } catch (const FirebirdError& error) {
    const CallWatch::Outcome outcome = call.Result();
    if (outcome.cause.empty()) throw;
    throw FirebirdError(error.code(), std::string(error.what()) + "\n-" + Ending::Note(outcome),
                        error.connection_lost());
  }
}

}  // namespace

template <typename Body>
auto Attachment::Call(Body&& body) {
  CallEnding ending(handle_, given_up_, aborted_);
  try {
    return Watched(watch_, call_timeout_, ending, [&] { return WithStatus(body); }, on_cancel_);
  } catch (const FirebirdError& error) {
    if (error.connection_lost()) lost_ = true;
    throw;
  }
}

void Attachment::BeginClosing(std::chrono::milliseconds limit) {
  call_timeout_ = std::min(call_timeout_, limit);
  on_cancel_ = CallWatch::OnCancelAll::kIgnored;
}

Attachment::Attachment(const AttachParameters& parameters, CallWatch& watch)
    : handle_(nullptr), watch_(watch), call_timeout_(parameters.call_timeout) {
  RefuseAnotherUsersEmbeddedDatabase(parameters.database);
  // The client and the embedded engine turn a UTF-8 path into the file system's names through
  // the character set of the locale in force when they first do so; a service has none (the C
  // locale, plain ASCII), so this thread speaks UTF-8 while it attaches.
  const ScopedUtf8Locale utf8_locale;
  AttachEnding ending;
  handle_ = Watched(watch_, parameters.connect_timeout, ending, [&] {
    return WithStatus([&](Firebird::ThrowStatusWrapper* status, const Client& loaded) {
      DisposedBuilder dpb{loaded.util->getXpbBuilder(status, Firebird::IXpbBuilder::DPB, nullptr, 0)};
      // The path is UTF-8 whatever the process locale says (a service usually has none); without
      // this flag the client reads it in the locale's character set and refuses accented paths.
      dpb.builder->insertTag(status, isc_dpb_utf8_filename);
      if (!parameters.user.empty()) {
        dpb.builder->insertString(status, isc_dpb_user_name, parameters.user.c_str());
      }
      if (!parameters.password.empty()) {
        dpb.builder->insertString(status, isc_dpb_password, parameters.password.c_str());
      }
      if (!parameters.character_set.empty()) {
        dpb.builder->insertString(status, isc_dpb_lc_ctype, parameters.character_set.c_str());
      }
      dpb.builder->insertInt(status, isc_dpb_sql_dialect, kDialect);
      dpb.builder->insertInt(status, isc_dpb_connect_timeout, static_cast<int>(parameters.connect_timeout.count()));
      dpb.builder->insertString(status, isc_dpb_config, AttachConfiguration(parameters.database).c_str());
      try {
        return loaded.provider->attachDatabase(status, parameters.database.c_str(),
                                               dpb.builder->getBufferLength(status),
                                               dpb.builder->getBuffer(status));
      } catch (const Firebird::FbException& error) {
        const intptr_t* errors = error.getStatus()->getErrors();
        if (const auto structures = OtherOnDiskStructure(errors)) {
          throw FirebirdError(isc_wrong_ods, OtherOnDiskStructureText(parameters.database, structures->first,
                                                                      structures->second, parameters.user));
        }
        if (!NamesAServer(parameters.database) && errors[0] == isc_arg_gds && errors[1] == isc_unavailable) {
          const unsigned version = loaded.util->getClientVersion();
          throw FirebirdError(isc_unavailable, NoEmbeddedEngineText(parameters.database, version >> 8, version & 0xff));
        }
        throw;
      }
    });
  });
}

Attachment::~Attachment() {
  if (!handle_) return;
  try {
    Detach();
  } catch (...) {
    // A destructor must not throw; Detach has let go of the attachment either way.
  }
}

void Attachment::Detach() {
  Released<Firebird::IAttachment> attachment{std::exchange(handle_, nullptr)};
  CallEnding ending(attachment.object, given_up_, aborted_);
  Watched(
      watch_, call_timeout_, ending,
      [&] {
        WithStatus([&](Firebird::ThrowStatusWrapper* status, const Client&) {
          attachment.object->detach(status);
          attachment.Take();  // a successful detach releases the client's own reference
        });
      },
      on_cancel_);
}

TransactionHandle::TransactionHandle(Attachment& attachment, UncommittedRows uncommitted)
    : attachment_(attachment), handle_(nullptr) {
  const unsigned char tpb[] = {
      isc_tpb_version3, isc_tpb_read_committed,
      static_cast<unsigned char>(uncommitted == UncommittedRows::kReadPast ? isc_tpb_rec_version
                                                                            : isc_tpb_no_rec_version),
      isc_tpb_nowait};
  handle_ = attachment_.Call([&](Firebird::ThrowStatusWrapper* status, const Client&) {
    return attachment_.handle_->startTransaction(status, sizeof tpb, tpb);
  });
}

TransactionHandle::~TransactionHandle() {
  if (!handle_) return;
  try {
    Rollback();
  } catch (...) {
    // A destructor must not throw; Rollback has let go of the transaction either way.
  }
}

void TransactionHandle::Commit() {
  attachment_.Call([&](Firebird::ThrowStatusWrapper* status, const Client&) { handle_->commit(status); });
  handle_ = nullptr;  // a successful commit releases the object itself
}

void TransactionHandle::Rollback() {
  Released<Firebird::ITransaction> transaction{std::exchange(handle_, nullptr)};
  attachment_.Call([&](Firebird::ThrowStatusWrapper* status, const Client&) {
    transaction.object->rollback(status);
    transaction.Take();
  });
}

Statement::Statement(Attachment& attachment, TransactionHandle& transaction, const std::string& sql)
    : attachment_(attachment), handle_(nullptr), input_(nullptr), output_(nullptr) {
  attachment_.Call([&](Firebird::ThrowStatusWrapper* status, const Client&) {
    Released<Firebird::IStatement> statement{attachment.handle_->prepare(
        status, transaction.handle_, static_cast<unsigned>(sql.size()), sql.data(), kDialect,
        Firebird::IStatement::PREPARE_PREFETCH_METADATA)};
    Released<Firebird::IMessageMetadata> input{statement.object->getInputMetadata(status)};
    Released<Firebird::IMessageMetadata> output{statement.object->getOutputMetadata(status)};
    handle_ = statement.Take();
    input_ = input.Take();
    output_ = output.Take();
  });
}

Statement::~Statement() {
  input_->release();
  output_->release();
  Released<Firebird::IStatement> statement{handle_};
  try {
    attachment_.Call([&](Firebird::ThrowStatusWrapper* status, const Client&) {
      statement.object->free(status);
      statement.Take();
    });
  } catch (...) {
    // A destructor must not throw; the statement has been let go either way.
  }
}

std::vector<Column> Statement::OutputColumns() const {
  return WithStatus([&](Firebird::ThrowStatusWrapper* status, const Client&) {
    std::vector<Column> columns;
    for (unsigned i = 0, n = output_->getCount(status); i < n; ++i) {
      columns.push_back(Column{output_->getAlias(status, i),
                               KindOf(output_->getType(status, i), output_->getScale(status, i))});
    }
    return columns;
  });
}

namespace {

// The parameters in a message of their own layout: it states each text's real length, since a
// message laid out after the statement's own description would let the client cut an overlong
// text to the column's size unnoticed.
struct InputMessage {
  InputMessage(Firebird::ThrowStatusWrapper* status, const Client& loaded, Firebird::IMessageMetadata* described,
               const std::vector<ParameterValue>& parameters);

  Released<Firebird::IMessageMetadata> metadata{nullptr};
  std::vector<unsigned char> buffer;
};

InputMessage::InputMessage(Firebird::ThrowStatusWrapper* status, const Client& loaded,
                           Firebird::IMessageMetadata* described, const std::vector<ParameterValue>& parameters) {
  const unsigned count = described->getCount(status);
  if (parameters.size() != count) {
    throw FirebirdError(0, "The statement takes " + std::to_string(count) + " parameters, not " +
                               std::to_string(parameters.size()));
  }
  if (count == 0) return;  // no message at all
  Released<Firebird::IMetadataBuilder> builder{described->getBuilder(status)};
  for (unsigned i = 0; i < count; ++i) {
    std::visit(Overloaded{
                   [](const std::monostate&) {},
                   [&](const std::string& text) {
                     builder.object->setType(status, i, SQL_VARYING | kNullable);
                     const size_t length = std::clamp<size_t>(text.size(), 1, kLongestText);
                     builder.object->setLength(status, i, static_cast<unsigned>(length));
                   },
                   [&](const Date&) { builder.object->setType(status, i, SQL_TYPE_DATE | kNullable); },
                   [&](const TimeOfDay&) { builder.object->setType(status, i, SQL_TYPE_TIME | kNullable); },
               },
               parameters[i]);
  }
  metadata.object = builder.object->getMetadata(status);
  buffer.resize(metadata.object->getMessageLength(status));
  for (unsigned i = 0; i < count; ++i) {
    unsigned char* field = buffer.data() + metadata.object->getOffset(status, i);
    const ISC_SHORT null_flag = std::holds_alternative<std::monostate>(parameters[i]) ? -1 : 0;
    std::memcpy(buffer.data() + metadata.object->getNullOffset(status, i), &null_flag, sizeof null_flag);
    std::visit(Overloaded{
                   [](const std::monostate&) {},
                   [&](const std::string& text) {
                     const ISC_USHORT length = static_cast<ISC_USHORT>(std::min(text.size(), kLongestText));
                     std::memcpy(field, &length, sizeof length);
                     std::memcpy(field + sizeof length, text.data(), length);
                   },
                   [&](const Date& date) {
                     const ISC_DATE value = loaded.util->encodeDate(date.year, date.month, date.day);
                     std::memcpy(field, &value, sizeof value);
                   },
                   [&](const TimeOfDay& time) {
                     // Firebird counts fractions of a second in units of 100 microseconds.
                     const ISC_TIME value = loaded.util->encodeTime(time.hour, time.minute, time.second,
                                                                    time.millisecond * 10);
                     std::memcpy(field, &value, sizeof value);
                   },
               },
               parameters[i]);
  }
}

// The output columns asked for as text, which the server renders: other types in at most
// kRenderedLength bytes.
struct TextOutput {
  TextOutput(Firebird::ThrowStatusWrapper* status, Firebird::IMessageMetadata* described) {
    Released<Firebird::IMetadataBuilder> builder{described->getBuilder(status)};
    for (unsigned i = 0, count = described->getCount(status); i < count; ++i) {
      const bool text = IsText(described->getType(status, i));
      builder.object->setType(status, i, SQL_VARYING | kNullable);
      builder.object->setLength(status, i, text ? described->getLength(status, i) : kRenderedLength);
    }
    metadata.object = builder.object->getMetadata(status);
    buffer.resize(metadata.object->getMessageLength(status));
  }

  Released<Firebird::IMessageMetadata> metadata{nullptr};
  std::vector<unsigned char> buffer;

  TextRow Row(Firebird::ThrowStatusWrapper* status) const {
    TextRow row;
    for (unsigned i = 0, count = metadata.object->getCount(status); i < count; ++i) {
      ISC_SHORT null_flag;
      std::memcpy(&null_flag, buffer.data() + metadata.object->getNullOffset(status, i), sizeof null_flag);
      if (null_flag) {
        row.emplace_back();
        continue;
      }
      const unsigned char* field = buffer.data() + metadata.object->getOffset(status, i);
      ISC_USHORT length;
      std::memcpy(&length, field, sizeof length);
      row.emplace_back(std::string(reinterpret_cast<const char*>(field) + sizeof length, length));
    }
    return row;
  }
};

}  // namespace

std::optional<TextRow> Statement::Execute(TransactionHandle& transaction,
                                          const std::vector<ParameterValue>& parameters) {
  return attachment_.Call([&](Firebird::ThrowStatusWrapper* status, const Client& loaded) -> std::optional<TextRow> {
    InputMessage input(status, loaded, input_, parameters);
    if (output_->getCount(status) == 0) {
      handle_->execute(status, transaction.handle_, input.metadata.object, input.buffer.data(), nullptr, nullptr);
      return std::nullopt;
    }
    TextOutput output(status, output_);
    handle_->execute(status, transaction.handle_, input.metadata.object, input.buffer.data(), output.metadata.object,
                     output.buffer.data());
    return output.Row(status);
  });
}

std::vector<TextRow> Statement::Fetch(TransactionHandle& transaction, const std::vector<ParameterValue>& parameters) {
  return attachment_.Call([&](Firebird::ThrowStatusWrapper* status, const Client& loaded) {
    InputMessage input(status, loaded, input_, parameters);
    TextOutput output(status, output_);
    Released<Firebird::IResultSet> cursor{handle_->openCursor(status, transaction.handle_, input.metadata.object,
                                                              input.buffer.data(), output.metadata.object, 0)};
    std::vector<TextRow> rows;
    while (cursor.object->fetchNext(status, output.buffer.data()) == Firebird::IStatus::RESULT_OK)
      rows.push_back(output.Row(status));
    cursor.object->close(status);
    cursor.Take();  // a successful close releases the cursor itself
    return rows;
  });
}

void ShutdownClient() {
  std::lock_guard lock(client_mutex);
  if (!client || client_shut_down) return;
  client_shut_down = true;
  client->shutdown(0, kOwnShutdownReason);
}

}  // namespace velquor::firebird
