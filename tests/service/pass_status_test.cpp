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

  const std::string program_ = folder.File("Velquor");
};

TEST_F(PassStatus, CountsDeliveredAndFailedRows) {
  AddPending("INS", "d1", "T", "1");
  AddPending("INS", std::string(501, 'L'), "T", "1");  // longer than DADOS: fails, stays pending
  AddPending("INS", "d3", "T", "1");
  WriteSettingsWithShortPeriod();
  const std::string status = FirstPassStatus();
  EXPECT_TRUE(std::regex_match(
      status, std::regex("STATUS=running; last pass " + kTime + ": 2 delivered, 1 failed, 0 pending left")))
      << status;
}

TEST_F(PassStatus, SaysWhenTheDatabasesDidNotOpen) {
  AddPending("INS", "d1", "T", "1");
  WriteSettingsWithShortPeriod("wrong");
  const std::string status = FirstPassStatus();
  EXPECT_TRUE(std::regex_match(status, std::regex("STATUS=running; last pass " + kTime +
                                                  ": 0 delivered, 0 failed, 0 pending left; connection failed: "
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

// While a pass is at work the status line says so. A stop during the pass says at once what it
// waits for, even while the pass is held up, never "stopped" while it waits, and buys the stop
// more time as rows are delivered; the pass still ends, every row marked.
TEST_F(PassStatus, ShowsThePassAtWorkAndAStopThatWaitsForIt) {
  for (int i = 0; i < 5; ++i) AddPending("INS", "d" + std::to_string(i), "T", "1");
  WriteSettingsWithShortPeriod();
  oracle.HoldLock();  // marking the first row waits for this lock: a slow pass, but a moving one
  NotifyPeer peer(folder.File("notify.sock"));
  ChildProcess service(program_, {}, {{{"NOTIFY_SOCKET", peer.path()}}, std::nullopt}, folder.path());
  // The next datagram whose STATUS= line matches status.
  // Every STATUS= line passed on the way is kept.
  std::vector<std::string> passed;
  auto receive = [&](const std::string& status) -> std::string {
    while (const auto datagram = peer.Receive()) {
      const size_t start = datagram->find("STATUS=");
      if (start == std::string::npos) continue;
      const std::string line = datagram->substr(start, datagram->find('\n', start) - start);
      passed.push_back(line);
      if (std::regex_match(line, std::regex(status))) return *datagram;
    }
    ADD_FAILURE() << "no report " << status;
    return {};
  };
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

}  // namespace
}  // namespace velquor
