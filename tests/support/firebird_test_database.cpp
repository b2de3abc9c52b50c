#include "tests/support/firebird_test_database.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "integration/firebird/firebird_client.h"

namespace velquor::testing {
namespace {

std::string Environment(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  if (value && *value) return value;
  if (fallback) return fallback;
  throw std::runtime_error(std::string(name) +
                           " is not set: start a server with scripts/firebird-server.sh and point "
                           "it at a folder the firebird user can write");
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

std::string SysdbaPassword() { return Environment("VELQUOR_FB_SYSDBA_PASSWORD", "masterkey"); }

FirebirdTestDatabase::FirebirdTestDatabase(Maker maker) : maker_(maker) {
  static std::atomic<int> counter{0};
  file_ = Environment("VELQUOR_FB_DIR", nullptr) + "/velquor-" + std::to_string(getpid()) + "-" +
          std::to_string(counter++) + ".fdb";
  std::filesystem::remove(file_);
  RunIsql("CREATE DATABASE " + Quoted(ToolPath()) + " USER 'SYSDBA' PASSWORD " +
              Quoted(SysdbaPassword()) + " DEFAULT CHARACTER SET ISO8859_1;\n" +
              "INPUT " + Quoted(VELQUOR_SOURCE_DIR "/schema/tmp_integracao.sql") + ";\n" +
              "INPUT " + Quoted(VELQUOR_SOURCE_DIR "/schema/velquor_entregas.sql") + ";\n",
          "");
  // The server made the file its user's; a test as root opens it embedded only as its own. The
  // server keeps its access through the file's group.
  if (maker_ == Maker::kServer && geteuid() == 0 && chown(file_.c_str(), 0, static_cast<gid_t>(-1)) != 0)
    throw std::runtime_error("cannot give " + file_ + " to root");
}

FirebirdTestDatabase::~FirebirdTestDatabase() {
  std::error_code ignored;
  std::filesystem::remove(file_, ignored);
}

bool FirebirdTestDatabase::EmbeddedEngineOpensIt() {
  static const bool opens = [] {
    const char* root = std::getenv("VELQUOR_FB4_ROOT");
    if (root && *root) return false;
    // The major version of what makes each kind of database, as each reports its own: through
    // isql-fb, so that this process loads no client library before a test sets its environment.
    const auto version = [](Maker maker) {
      const FirebirdTestDatabase db(maker);
      const std::string text = db.RunIsql(
          "SET HEADING OFF;\nSELECT RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION') FROM RDB$DATABASE;\n",
          db.ToolPath());
      const size_t digits = text.find_first_of("0123456789");
      return digits == std::string::npos ? text : text.substr(digits, text.find('.', digits) - digits);
    };
    return version(Maker::kServer) == version(Maker::kEmbeddedEngine);
  }();
  return opens;
}

void FirebirdTestDatabase::RunSql(const std::string& script) const { RunIsql(script, ToolPath()); }

std::string FirebirdTestDatabase::RunIsql(const std::string& script, const std::string& database) const {
  const std::string input = scratch_.File("script.sql");
  const std::string output = scratch_.File("isql.out");
  WriteFileBytes(input, script);
  std::string command = "isql-fb -q -bail -ch UTF8 -user SYSDBA -password " +
                        Quoted(SysdbaPassword()) + " -i " + Quoted(input);
  if (!database.empty()) command += " " + Quoted(database);
  command += " >" + Quoted(output) + " 2>&1 </dev/null";
  if (std::system(command.c_str()) != 0) {
    throw std::runtime_error("isql-fb failed on:\n" + script + "\n" + ReadFileBytes(output));
  }
  return ReadFileBytes(output);
}

std::vector<FirebirdTestDatabase::Row> FirebirdTestDatabase::Query(const std::string& select) const {
  std::vector<Row> rows;
  InTransaction([&](firebird::Attachment& attachment, firebird::TransactionHandle& transaction) {
    firebird::Statement statement(attachment, transaction, select);
    const std::vector<firebird::Column> columns = statement.OutputColumns();
    for (const firebird::TextRow& values : statement.Fetch(transaction)) {
      Row& row = rows.emplace_back();
      for (size_t i = 0; i < columns.size(); ++i) row[columns[i].name] = values[i];
    }
  });
  return rows;
}

void FirebirdTestDatabase::Execute(const std::vector<std::string>& statements) const {
  InTransaction([&](firebird::Attachment& attachment, firebird::TransactionHandle& transaction) {
    for (const std::string& sql : statements) firebird::Statement(attachment, transaction, sql).Execute(transaction, {});
  });
}

void FirebirdTestDatabase::InTransaction(
    const std::function<void(firebird::Attachment&, firebird::TransactionHandle&)>& body) const {
  firebird::CallWatch watch;
  firebird::Attachment attachment(firebird::AttachParameters{MakersPath(), "SYSDBA", SysdbaPassword(), "UTF8"},
                                  watch);
  {
    firebird::TransactionHandle transaction(attachment);
    body(attachment, transaction);
    transaction.Commit();
  }
  attachment.Detach();
}

bool FirebirdTestDatabase::OtherAttachmentsGone(std::chrono::steady_clock::duration within) const {
  const auto deadline = std::chrono::steady_clock::now() + within;
  for (;;) {
    if (Query("SELECT 1 FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0 AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION")
            .empty())
      return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace velquor::testing
