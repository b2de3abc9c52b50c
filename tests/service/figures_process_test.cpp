// The figures file the service program writes for a node exporter, read after real passes.

#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/integration/pass/pass_fixture.h"
#include "tests/service/child_process.h"
#include "tests/service/notify_peer.h"
#include "tests/service/short_period.h"
#include "tests/support/error_text.h"

namespace velquor {
namespace {

using testing::ChildProcess;
using testing::NotifyPeer;

// The service program beside the settings of a pass fixture, with a period of a tenth of a second
// and its figures in velquor.prom beside it (a relative name).
class ProgramFigures : public ::testing::Test, public testing::PassFixture {
 protected:
  void SetUp() override { std::filesystem::copy_file(VELQUOR_PROGRAM, program_); }

  void WriteServiceSettings(const std::string& password = "senha") {
    WriteSettings(std::nullopt, password);
    const std::string ini = folder.File("Velquor.ini");
    testing::WriteFileBytes(ini, testing::ReadFileBytes(ini) + "MINUTOS=" + testing::MinutosFor(96) +
                                     "\r\nARQUIVO_METRICAS=velquor.prom\r\n");
  }

  // Starts the service and waits for a report whose STATUS= line holds status.
  void StartUntil(const std::string& status) {
    peer_.reset();  // no report of an earlier run
    peer_.emplace(folder.File("notify.sock"));
    service_ = std::make_unique<ChildProcess>(program_, std::vector<std::string>{},
                                              ChildProcess::Options{{{"NOTIFY_SOCKET", peer_->path()}}, std::nullopt},
                                              folder.path());
    while (const auto datagram = peer_->Receive()) {
      if (datagram->find("\nSTATUS=") == std::string::npos && !datagram->starts_with("STATUS=")) continue;
      if (datagram->find(status) != std::string::npos) return;
    }
    ADD_FAILURE() << "no status " << status;
  }
  void Stop() {
    service_->Signal(SIGTERM);
    const ChildProcess::Result result = service_->Wait();
    EXPECT_EQ(result.exit_code, 0) << result.err;
  }
  // Runs the service until its first pass has ended, and stops it.
  std::string FiguresAfterFirstPass() {
    StartUntil("last pass");
    Stop();
    return Figures();
  }
  std::string Figures() const { return testing::ReadFileBytes(folder.File("velquor.prom")); }

  static void ExpectLines(const std::string& figures, const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
      EXPECT_NE(figures.find("\n" + line + "\n"), std::string::npos) << line << " in\n" << figures;
  }

  const std::string program_ = folder.File("Velquor");
  std::optional<NotifyPeer> peer_;
  std::unique_ptr<ChildProcess> service_;
};

// A pass with rows delivered, failed and skipped for a delivery an earlier pass left open, then,
// in a new process, a pass that settles it: each process counts from zero.
TEST_F(ProgramFigures, TellsWhatThePassesDidAndWhatWaits) {
  AddPending("INS", "one", "T", "1");
  AddPending("INS", "held", "T", "2");
  AddPending("INS", std::string(501, 'x'), "T", "3");  // longer than DADOS: fails in every pass
  AddPending("INS", "four", "T", "4");
  oracle.FailUpdates(kTable, "NEW.DADOS = 'held' AND NEW.STATUS = 'X'", "ORA-20001: mark refused");
  EXPECT_EQ(testing::ErrorText([&] { pass.IntegrarRegistros(); }), "ORA-20001: mark refused");  // leaves it open
  WriteServiceSettings();

  std::string figures = FiguresAfterFirstPass();
  ExpectLines(figures, {"velquor_pass_in_progress 0", "velquor_database_open{database=\"oracle\"} 1",
                        "velquor_database_open{database=\"firebird\"} 1", "velquor_delivered_rows_total 1",
                        "velquor_failed_rows_total 1", "velquor_settled_journal_records_total 0",
                        "velquor_pending_rows 2", "velquor_pending_error_rows 1",
                        "velquor_unsettled_journal_records 1"});
  EXPECT_TRUE(std::regex_search(figures, std::regex("\nvelquor_last_connected_pass_end_timestamp_seconds [0-9]+\\.[0-9]{3}\n")))
      << figures;
  struct stat st{};
  ASSERT_EQ(stat(folder.File("velquor.prom").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  FILE* promtool = popen(("promtool check metrics < " + folder.File("velquor.prom")).c_str(), "r");
  ASSERT_NE(promtool, nullptr);
  EXPECT_EQ(pclose(promtool), 0);

  oracle.Run("DROP TRIGGER standin_fail_0");
  figures = FiguresAfterFirstPass();
  ExpectLines(figures, {"velquor_delivered_rows_total 0", "velquor_failed_rows_total 1",
                        "velquor_settled_journal_records_total 1", "velquor_pending_rows 1",
                        "velquor_pending_error_rows 1", "velquor_unsettled_journal_records 0"});
}

// A database that does not open: the pass says which, counts nothing pending and leaves no time
// of a pass in which both opened.
TEST_F(ProgramFigures, TellsWhichDatabaseDidNotOpen) {
  AddPending("INS", "d1", "T", "1");
  WriteServiceSettings("wrong");
  const std::string figures = FiguresAfterFirstPass();
  ExpectLines(figures, {"velquor_database_open{database=\"oracle\"} 0", "velquor_database_open{database=\"firebird\"} 0",
                        "velquor_delivered_rows_total 0", "velquor_failed_rows_total 0"});
  // Without Firebird the proofs left there are not known.
  EXPECT_EQ(figures.find("\nvelquor_unsettled_journal_records "), std::string::npos) << figures;
  EXPECT_NE(figures.find("\nvelquor_last_pass_end_timestamp_seconds "), std::string::npos) << figures;
  EXPECT_EQ(figures.find("velquor_last_connected_pass_end_timestamp_seconds"), std::string::npos) << figures;
  EXPECT_EQ(figures.find("velquor_pending_rows"), std::string::npos) << figures;
}

// While a pass is at work the file says so; the stop that comes meanwhile waits for the pass, whose
// rows the file then counts.
TEST_F(ProgramFigures, TellsThePassInProgress) {
  for (int i = 0; i < 3; ++i) AddPending("INS", "d" + std::to_string(i), "T", "1");
  WriteServiceSettings();
  oracle.HoldLock();  // marking the first row waits for this lock
  StartUntil("pass since");
  ExpectLines(Figures(), {"velquor_pass_in_progress 1", "velquor_delivered_rows_total 0"});
  service_->Signal(SIGTERM);
  oracle.ReleaseLock();
  EXPECT_EQ(service_->Wait().exit_code, 0);
  ExpectLines(Figures(), {"velquor_pass_in_progress 0", "velquor_delivered_rows_total 3"});
}

}  // namespace
}  // namespace velquor
