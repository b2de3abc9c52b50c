#include <signal.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/integration/pass/pass_fixture.h"
#include "tests/service/child_process.h"
#include "tests/service/notify_peer.h"
#include "tests/service/short_period.h"

namespace velquor {
namespace {

using testing::ChildProcess;
using testing::NotifyPeer;

const std::string kTime = "[0-9]{2}:[0-9]{2}:[0-9]{2}";

// The service program beside the settings of a pass fixture, with a period of a tenth of a
// second, run under a notify peer until it reports its first pass.
class PassStatus : public ::testing::Test, public testing::PassFixture {
 protected:
  void SetUp() override { std::filesystem::copy_file(VELQUOR_PROGRAM, program_); }

  void WriteSettingsWithShortPeriod(const std::string& password = "senha") {
    WriteSettings(std::nullopt, password);
    const std::string ini = folder.File("Velquor.ini");
    testing::WriteFileBytes(ini, testing::ReadFileBytes(ini) + "MINUTOS=" + testing::MinutosFor(96) + "\r\n");
  }

  // The STATUS= line of the first report after a pass.
  std::string FirstPassStatus() {
    NotifyPeer peer(folder.File("notify.sock"));
    ChildProcess service(program_, {}, {{{"NOTIFY_SOCKET", peer.path()}}, std::nullopt}, folder.path());
    std::string status;
    while (const auto datagram = peer.Receive()) {
      const size_t start = datagram->find("STATUS=");
      const std::string line = datagram->substr(start, datagram->find('\n', start) - start);
      if (line.find("last pass") != std::string::npos) {
        status = line;
        break;
      }
    }
    service.Signal(SIGTERM);
    service.Wait();
    return status;
  }

  // The next datagram whose STATUS= line matches status. Every STATUS= line passed on the way is
  // kept in passed.
  static std::string Receive(NotifyPeer& peer, const std::string& status, std::vector<std::string>& passed) {
    while (const auto datagram = peer.Receive()) {
      const size_t start = datagram->find("STATUS=");
      if (start == std::string::npos) continue;
      const std::string line = datagram->substr(start, datagram->find('\n', start) - start);
      passed.push_back(line);
      if (std::regex_match(line, std::regex(status))) return *datagram;
    }
    ADD_FAILURE() << "no report " << status;
    return {};
  }

  const std::string program_ = folder.File("Velquor");
};

TEST_F(PassStatus, CountsDeliveredAndFailedRows) {
  AddPending("INS", "d1", "T", "1");
  AddPending("INS", std::string(501, 'L'), "T", "1");  // longer than DADOS: fails, stays pending
  AddPending("INS", "d3", "T", "1");
  WriteSettingsWithShortPeriod();
  const std::string status = FirstPassStatus();
  EXPECT_TRUE(std::regex_match(
      status, std::regex("STATUS=running; last pass " + kTime + ": 2 delivered, 1 failed, 1 pending left")))
      << status;
}

TEST_F(PassStatus, SaysWhenTheDatabasesDidNotOpen) {
  AddPending("INS", "d1", "T", "1");
  WriteSettingsWithShortPeriod("wrong");
  const std::string status = FirstPassStatus();
  EXPECT_TRUE(std::regex_match(status, std::regex("STATUS=running; last pass " + kTime +
                                                  ": 0 delivered, 0 failed, pending left unknown; connection failed: "
                                                  "ORA-01017: invalid username/password; logon denied")))
      << status;
}

TEST_F(PassStatus, SaysWhenThePassFailedAsAWhole) {
  AddPending("INS", std::string(501, 'L'), "T", "1");
  oracle.FailUpdates(kTable, "1", "ORA-20001: no updates today");
  WriteSettingsWithShortPeriod();
  const std::string status = FirstPassStatus();
  EXPECT_TRUE(std::regex_match(status, std::regex("STATUS=running; last pass " + kTime +
                                                  " failed \\(see the system log\\): .*ORA-20001: no updates today.*")))
      << status;
}

// What Oracle said reaches systemctl status on the line's one line, with nothing a terminal acts on.
TEST_F(PassStatus, AFailedPassShowsTheControlCharactersOfItsMessageEscaped) {
  AddPending("INS", std::string(501, 'L'), "T", "1");
  oracle.FailUpdates(kTable, "1", "ORA-20001: no\r\nWATCHDOG=trigger\x1b[2J\a");
  WriteSettingsWithShortPeriod();
  const std::string status = FirstPassStatus();
  EXPECT_TRUE(status.ends_with(" failed (see the system log): ORA-20001: no\\r\\nWATCHDOG=trigger\\x1b[2J\\x07"))
      << status;
}

// While a pass is at work the status line says so. A stop during the pass says at once what it
// waits for, even while the pass is held up, never "stopped" while it waits, and buys the stop
// more time as rows are delivered; the pass still ends, every row marked.
TEST_F(PassStatus, ShowsThePassAtWorkAndAStopThatWaitsForIt) {
  for (int i = 0; i < 5; ++i) AddPending("INS", "d" + std::to_string(i), "T", "1");
  WriteSettingsWithShortPeriod();
  oracle.HoldLock();  // marking the first row waits for this lock: a slow pass, but a moving one
  NotifyPeer peer(folder.File("notify.sock"));
  ChildProcess service(program_, {}, {{{"NOTIFY_SOCKET", peer.path()}}, std::nullopt}, folder.path());
  std::vector<std::string> passed;
  auto receive = [&](const std::string& status) { return Receive(peer, status, passed); };
  receive("STATUS=running; pass since " + kTime + ": 0 delivered so far");
  service.Signal(SIGTERM);
  passed.clear();
  const std::string stop_pending = receive("STATUS=stopping; waiting for the pass to end: 0 delivered so far");
  EXPECT_NE(stop_pending.find("STOPPING=1\n"), std::string::npos) << stop_pending;
  // The stopped report, still held up by the lock.
  const std::string stopped = receive("STATUS=stopping; waiting for the pass to end: 0 delivered so far");
  EXPECT_NE(stopped.find(" state=1 "), std::string::npos) << stopped;
  oracle.ReleaseLock();
  const std::string stopping = receive("STATUS=stopping; waiting for the pass to end: [1-5] delivered so far");
  EXPECT_NE(stopping.find("\nEXTEND_TIMEOUT_USEC=300000000\n"), std::string::npos) << stopping;
  receive("STATUS=stopped; last pass " + kTime + ": 5 delivered, 0 failed, 0 pending left");
  for (size_t i = 0; i + 1 < passed.size(); ++i) EXPECT_TRUE(passed[i].starts_with("STATUS=stopping; ")) << passed[i];
  const ChildProcess::Result result = service.Wait();
  EXPECT_EQ(result.exit_code, 0) << result.err;
  for (const auto& row : SourceRows()) EXPECT_EQ(row[1], "X") << row[0];
  EXPECT_EQ(StoredDados().size(), 5u);
}

// While a backlog lasts, up to PASSES_SEGUIDAS passes follow one another at once; then the period
// applies again; a stop during such a run ends it with the pass in hand.
TEST_F(PassStatus, ABacklogRunsPassesBackToBackUpToTheirMostAndAStopEndsTheRun) {
  std::string script;
  for (int i = 0; i < 3000; ++i)
    script += std::string("INSERT INTO ") + kTable + " (ACAO, DADOS, TIPO, VERSAO, STATUS) VALUES ('INS', 'd" +
              std::to_string(i) + "', 'T', '1', 'A');\n";
  oracle.Run(script);
  constexpr auto kPeriod = std::chrono::milliseconds(8000);
  WriteSettings();
  const std::string ini = folder.File("Velquor.ini");
  testing::WriteFileBytes(ini, testing::ReadFileBytes(ini) + "MINUTOS=" + testing::MinutosFor(kPeriod.count()) +
                                   "\r\nPASSES_SEGUIDAS=2\r\n");
  NotifyPeer peer(folder.File("notify.sock"));
  ChildProcess service(program_, {}, {{{"NOTIFY_SOCKET", peer.path()}}, std::nullopt}, folder.path());
  std::vector<std::string> passed;
  const auto receive = [&](const std::string& status) {
    Receive(peer, status, passed);
    return std::chrono::steady_clock::now();
  };
  const std::string begins = "STATUS=running; pass since " + kTime + ": 0 delivered so far";
  const std::string full = "STATUS=running; last pass " + kTime + ": 999 delivered, 0 failed, at least 0 pending left, more may wait";
  // A pass that follows at once tells the run and what the last pass left.
  const std::string follows = "STATUS=running; passes back to back since " + kTime +
                              ", pass 2 of at most 2: (999|1[0-9]{3}) delivered so far; at least 0 pending left, more "
                              "may wait";
  receive(begins);
  const auto first_ended = receive(full);
  // The second pass follows at once (within milliseconds), the third waits for the period (two in
  // a row are the most): half the period apart from either, whatever delays the reports.
  passed.clear();
  EXPECT_LT(receive(follows) - first_ended, kPeriod / 2);
  const auto second_ended = receive(full);
  for (const std::string& line : passed) EXPECT_EQ(line.find("pass since"), std::string::npos) << line;
  EXPECT_GE(receive(begins) - second_ended, kPeriod / 2);
  service.Signal(SIGTERM);
  const ChildProcess::Result result = service.Wait();
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // The third pass ended its full selection; the stop let no fourth follow.
  int passes = 0;
  for (const std::string& line : LogLines()) passes += line.starts_with(" Iniciado 2.1 integracao ");
  EXPECT_EQ(passes, 3);
  int pending = 0;
  for (const auto& row : SourceRows()) pending += row[1] == "A";
  EXPECT_EQ(pending, 3);
}

}  // namespace
}  // namespace velquor
