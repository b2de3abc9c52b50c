#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/service/child_process.h"
#include "tests/service/program_in_folder.h"
#include "tests/service/text_count.h"
#include "tests/support/firebird_test_server.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/journal_records.h"

namespace velquor {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;

constexpr int kRows = 200;

// The Firebird server killed in the middle of passes: nothing else may use it meanwhile, so these
// tests run alone. Started again, one more pass settles what the kill left open.
class FirebirdServerKilled : public testing::ProgramInFolder {
 protected:
  void SetUp() override {
    server_ = testing::FirebirdTestServer::Started();
    if (!server_) {
      GTEST_SKIP() << "the Firebird server was not started by scripts/firebird-server.sh (no firebird.pid "
                      "above $VELQUOR_FB_DIR): a server of someone else's is not killed";
    }
  }

  std::unique_ptr<testing::FirebirdTestServer> server_;  // started again at the end if it is down
};

// When the server dies: a moment after a number of rows were logged as begun, or were recorded
// in the journal, which comes right before their commit.
struct Kill {
  enum class After { kRowsBegun, kRowsRecorded };
  After after;
  int rows;
  std::chrono::microseconds later;
};

std::string Describe(const Kill& kill) {
  return "killed " + std::to_string(kill.later.count()) + " us after " + std::to_string(kill.rows) +
         (kill.after == Kill::After::kRowsBegun ? " rows begun" : " rows recorded");
}

TEST_F(FirebirdServerKilled, MidPassLeavesNoRowStoredTwiceNorLost) {
  // A commit takes a few milliseconds with the server's disk syncs (the test database keeps its
  // forced writes): the kills after a record sweep across it, to find the row not yet committed,
  // or committed with its "X" not yet posted.
  const Kill kills[] = {
      {Kill::After::kRowsBegun, 0, 0us},  // while the connections open
      {Kill::After::kRowsRecorded, 1, 0us},
      {Kill::After::kRowsBegun, 2, 500us},
      {Kill::After::kRowsRecorded, 25, 500us},
      {Kill::After::kRowsRecorded, 50, 1000us},
      {Kill::After::kRowsRecorded, 75, 1500us},
      {Kill::After::kRowsRecorded, 100, 2000us},
      {Kill::After::kRowsBegun, 120, 2000us},
      {Kill::After::kRowsRecorded, 125, 2500us},
      {Kill::After::kRowsRecorded, 150, 3000us},
      {Kill::After::kRowsRecorded, 175, 4000us},
      {Kill::After::kRowsRecorded, kRows, 0us},  // the last commit
      {Kill::After::kRowsBegun, kRows, 3000us},  // the last row, or the end of the pass
  };
  for (size_t round = 0; round < std::size(kills); ++round) {
    const Kill& kill = kills[round];
    const std::string context = "round " + std::to_string(round) + ", " + Describe(kill);
    AddPending("r" + std::to_string(round) + "-", kRows);
    std::filesystem::remove(LogPath());
    {
      testing::TextCount recorded(dir_.File("Velquor.entregas"), "\n");
      const int position_lines = recorded.Update();  // the walk's position that the last round left
      ChildProcess pass(program_, {"/ONCE"}, Environment(""), dir_.File("killed-"));
      testing::TextCount begun(LogPath(), "Importando 2.0:");
      testing::TextCount ended(LogPath(), " Processo Encerrado ");
      testing::TextCount& counted = kill.after == Kill::After::kRowsBegun ? begun : recorded;
      const int lines_before = kill.after == Kill::After::kRowsBegun ? 0 : position_lines;
      const auto deadline = std::chrono::steady_clock::now() + 120s;
      while (kill.rows > 0 && std::chrono::steady_clock::now() < deadline) {
        if (counted.Update() >= kill.rows + lines_before || ended.Update() > 0) break;
        std::this_thread::sleep_for(100us);
      }
      std::this_thread::sleep_for(kill.later);
      ASSERT_NO_THROW(server_->Kill()) << context;
      // Its rows fail, or the pass fails as a whole: either way it ends by itself, soon.
      const ChildProcess::Result killed = pass.Wait();
      ASSERT_NE(killed.exit_code, -1) << context << ": the pass did not end by itself within a minute\n"
                                      << killed.err << Log();
      EXPECT_EQ(killed.err.find("Sanitizer"), std::string::npos) << context << "\n" << killed.err;
    }
    ASSERT_NO_THROW(server_->Start()) << context;
    const ChildProcess::Result after = ChildProcess::Run(program_, {"/ONCE"}, Environment(""), dir_.File("after-"));
    ASSERT_EQ(after.exit_code, 0) << context << "\n" << after.err << Log();
    // The rows the dead server failed keep their message once delivered.
    ExpectEveryRowDeliveredOnce(context, EarlierErrors::kKept);
    EXPECT_EQ(testing::JournalRecords(dir_.path()), "") << context;
    if (HasFailure()) {
      ADD_FAILURE() << Log();
      break;
    }
  }
}

}  // namespace
}  // namespace velquor
