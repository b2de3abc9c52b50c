#include "tests/support/firebird_test_database.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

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

FirebirdTestDatabase::FirebirdTestDatabase() {
  static std::atomic<int> counter{0};
  file_ = Environment("VELQUOR_FB_DIR", nullptr) + "/velquor-" + std::to_string(getpid()) + "-" +
          std::to_string(counter++) + ".fdb";
  std::filesystem::remove(file_);
  RunIsql("CREATE DATABASE " + Quoted(ServerPath()) + " USER 'SYSDBA' PASSWORD " +
              Quoted(SysdbaPassword()) + " DEFAULT CHARACTER SET ISO8859_1;\n" +
              "INPUT " + Quoted(VELQUOR_SOURCE_DIR "/schema/tmp_integracao.sql") + ";\n",
          "");
}

FirebirdTestDatabase::~FirebirdTestDatabase() {
  std::error_code ignored;
  std::filesystem::remove(file_, ignored);
}

bool FirebirdTestDatabase::EmbeddedEngineOpensIt() {
  const char* root = std::getenv("VELQUOR_FB4_ROOT");
  return !root || !*root;
}

void FirebirdTestDatabase::RunSql(const std::string& script) const { RunIsql(script, ServerPath()); }

void FirebirdTestDatabase::RunIsql(const std::string& script, const std::string& database) const {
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
}

std::vector<FirebirdTestDatabase::Row> FirebirdTestDatabase::Query(const std::string& select) const {
  using namespace velquor::firebird;
  CallWatch watch;
  Attachment attachment(AttachParameters{ServerPath(), "SYSDBA", SysdbaPassword(), "UTF8"}, watch);
  TransactionHandle transaction(attachment);
  std::vector<Row> rows;
  {
    Statement statement(attachment, transaction, select);
    const std::vector<Column> columns = statement.OutputColumns();
    for (const TextRow& values : statement.Fetch(transaction)) {
      Row& row = rows.emplace_back();
      for (size_t i = 0; i < columns.size(); ++i) row[columns[i].name] = values[i];
    }
  }
  transaction.Commit();
  attachment.Detach();
  return rows;
}

}  // namespace velquor::testing
