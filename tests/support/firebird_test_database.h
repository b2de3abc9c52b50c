#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"

namespace velquor::firebird {
class Attachment;
class TransactionHandle;
}  // namespace velquor::firebird

namespace velquor::testing {

// SYSDBA's password on the test servers: $VELQUOR_FB_SYSDBA_PASSWORD, masterkey when unset.
std::string SysdbaPassword();

// A fresh Firebird database holding TMP_INTEGRACAO as schema/tmp_integracao.sql defines it, in
// the folder $VELQUOR_FB_DIR, made as SYSDBA (password $VELQUOR_FB_SYSDBA_PASSWORD, masterkey
// when unset) by the test server or by the embedded engine. The file is removed at the end.
class FirebirdTestDatabase {
 public:
  // A row of Query: every column as the server renders it in text (UTF-8), nullopt for NULL,
  // keyed by the column's name in the select.
  using Row = std::map<std::string, std::optional<std::string>>;

  // Who makes the file, in the on-disk structure of its own version, and opens it for the helpers
  // below. A test that opens the file by its plain path has the embedded engine make it: where
  // the engine is another version than the server (Debian 13: Firebird 4's engine, Firebird 3's
  // server) neither opens the other's files.
  enum class Maker { kServer, kEmbeddedEngine };

  explicit FirebirdTestDatabase(Maker maker = Maker::kServer);
  ~FirebirdTestDatabase();
  FirebirdTestDatabase(const FirebirdTestDatabase&) = delete;
  FirebirdTestDatabase& operator=(const FirebirdTestDatabase&) = delete;

  // The plain file path: opened through the embedded engine while no server holds the file. A
  // test as root has the file its own (the server reaches it through the group).
  const std::string& File() const { return file_; }
  // Whether the embedded engine can open File() of a database the server made: only when both
  // are of one version (not on Debian 13, nor while the tests run against a Firebird 4 server,
  // $VELQUOR_FB4_ROOT).
  static bool EmbeddedEngineOpensIt();
  // "localhost:" and the file path: opened through the server.
  std::string ServerPath() const { return "localhost:" + file_; }
  // What Firebird's own tools (isql-fb, gfix) open: the server's file with the test server's port,
  // for a tool of a newer version than the server reads its own version's port (Debian 13: 3051
  // for Firebird 4 beside 3.0); the engine's by its path.
  std::string ToolPath() const { return maker_ == Maker::kServer ? "localhost/3050:" + file_ : file_; }

  // Runs an isql-fb script (statements ending in ";") as SYSDBA through its maker; throws
  // std::runtime_error with isql's output when a statement fails.
  void RunSql(const std::string& script) const;
  // Runs a select as SYSDBA through its maker and returns its rows.
  std::vector<Row> Query(const std::string& select) const;
  // Runs statements other than selects as SYSDBA through its maker in one transaction, then
  // commits it: without isql-fb's start, for a test that runs them hundreds of times.
  void Execute(const std::vector<std::string>& statements) const;
  // Whether every attachment to the database but the asking one is gone within the time given:
  // the server lets a connection go (rolling back what it held, or committing a commit it had
  // already received) only once it notices the client's end.
  bool OtherAttachmentsGone(std::chrono::steady_clock::duration within) const;

 private:
  // What the helpers open: ServerPath() for the server's file, File() for the engine's.
  std::string MakersPath() const { return maker_ == Maker::kServer ? ServerPath() : file_; }
  // Runs isql-fb on database ("" for none) and returns its output.
  std::string RunIsql(const std::string& script, const std::string& database) const;
  // Attaches through the server, runs body in a transaction, commits it and detaches.
  void InTransaction(const std::function<void(firebird::Attachment&, firebird::TransactionHandle&)>& body) const;

  ScratchFolder scratch_;
  Maker maker_;
  std::string file_;
};

}  // namespace velquor::testing
