#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "integration/pass/integration_pass.h"
#include "testing/oracle-standin/standin_database.h"
#include "tests/support/fake_clock.h"
#include "tests/support/firebird_test_database.h"
#include "tests/support/journal_records.h"
#include "tests/support/scratch_folder.h"

namespace velquor::testing {

// The pass, with steps a test may add after each row it has delivered or failed, and whenever it
// moves short of a row.
class TestPass : public TIntegracao {
 public:
  using TIntegracao::TIntegracao;
  std::function<void()> after_row;
  std::function<void()> on_moved;
  // Source rows the walk's query has fetched so far.
  int FetchedSourceRows() const { return OracleQuery.FetchedRowCount(); }

 protected:
  void OnRowDone() override {
    if (after_row) after_row();
  }
  void OnPassMoved() override {
    if (on_moved) on_moved();
  }
};

// A pass wired to a stand-in Oracle database holding tarsinel."INTERFACE_ORCL" and a fresh
// Firebird database on the test server, with its settings file and log in a scratch folder.
class PassFixture {
 public:
  static constexpr const char* kTable = "tarsinel.\"INTERFACE_ORCL\"";

  explicit PassFixture(const DatabaseTimeLimits& limits = kDatabaseTimeLimits);

  // Writes the settings file; the Firebird path is the server's unless given.
  void WriteSettings(const std::optional<std::string>& firebird = std::nullopt,
                     const std::string& password = "senha");

  // A pending source row; nullopt columns are NULL.
  void AddPending(std::optional<std::string> acao, std::optional<std::string> dados,
                  std::optional<std::string> tipo, std::optional<std::string> versao);

  // The log, decoded; and its lines split at CR LF.
  std::string LogText() const;
  std::vector<std::string> LogLines() const;
  // The source rows as (DADOS, STATUS, ERRO), in insertion order; NULL as "<null>".
  std::vector<std::vector<std::string>> SourceRows();
  // DADOS of the rows stored in Firebird, in key order.
  std::vector<std::string> StoredDados() const;
  std::string JournalRecords() const { return testing::JournalRecords(folder.path()); }
  // The proofs of deliveries in Firebird, a line "<ROWID> <fingerprint> <NRECNO>" each, by ROWID.
  std::string Proofs() const;

  std::string Dt() const { return DateTimeText(clock.Peek()); }
  std::string IniLine() const { return "Ini = " + folder.File("Velquor.ini"); }

  ScratchFolder folder;
  std::string oracle_file;
  oracle_standin::StandinDatabase oracle;
  FirebirdTestDatabase firebird;
  FakeClock clock;
  TestPass pass;
};

}  // namespace velquor::testing
