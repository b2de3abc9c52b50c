#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/service/child_process.h"
#include "tests/service/notify_peer.h"
#include "tests/service/program_in_folder.h"
#include "tests/service/text_count.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/journal_records.h"

namespace velquor {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::NotifyPeer;
using testing::ReadFileBytes;

// The program at work in its folder, and run beside a notify peer as systemd would run it.
class ProgramPasses : public testing::ProgramInFolder {
 protected:
  std::unique_ptr<ChildProcess> StartService(NotifyPeer& peer) {
    return std::make_unique<ChildProcess>(program_, std::vector<std::string>{}, Environment(peer.path()),
                                          dir_.path());
  }
};

TEST_F(ProgramPasses, AStopDuringAPassLetsItCompleteAndTheProgramEndsNormally) {
  for (int round = 0; round < 20; ++round) {
    const int signal = round % 2 ? SIGINT : SIGTERM;
    const std::string context = "round " + std::to_string(round) + ", signal " + std::to_string(signal);
    AddPending("linha " + std::to_string(round) + "-", 30);
    std::filesystem::remove(LogPath());
    NotifyPeer peer(dir_.File("notify.sock"));
    const auto service = StartService(peer);
    ASSERT_TRUE(WaitForLog("Importando 2.0:")) << context << "\n" << Log();
    service->Signal(signal);
    const ChildProcess::Result result = service->Wait();
    EXPECT_EQ(result.exit_code, 0) << context << "\n" << result.err;
    const std::string log = Log();
    EXPECT_EQ(log.find(" Erro"), std::string::npos) << context << "\n" << log;
    EXPECT_NE(log.find(" Processo Encerrado "), std::string::npos) << context << "\n" << log;
    ExpectEveryRowDeliveredOnce(context);
    if (HasFailure()) break;
  }
}

TEST_F(ProgramPasses, AnIdleStopAfterPassesEndsNormallyWithTheServerAndTheEmbeddedEngine) {
  // The engine's database is one it made: its version may be another than the server's.
  const testing::FirebirdTestDatabase embedded(testing::FirebirdTestDatabase::Maker::kEmbeddedEngine);
  for (const std::string& database : {firebird_.ServerPath(), embedded.File()}) {
    WriteSettings(database);
    for (int round = 0; round < 5; ++round) {
      const std::string context = database + ", round " + std::to_string(round);
      AddPending(context + " ", 2);
      std::filesystem::remove(LogPath());
      NotifyPeer peer(dir_.File("notify.sock"));
      const auto service = StartService(peer);
      ASSERT_TRUE(WaitForLog(" Processo Encerrado ")) << context << "\n" << Log();
      service->Signal(round % 2 ? SIGINT : SIGTERM);
      const ChildProcess::Result result = service->Wait();
      EXPECT_EQ(result.exit_code, 0) << context << "\n" << result.err;
    }
  }
  ExpectEveryRowDeliveredOnceInto({&firebird_, &embedded}, "after the stops");
}

TEST_F(ProgramPasses, TwoPassesStartedTogetherDeliverEveryRowOnce) {
  AddPending("linha ", 300);
  ChildProcess first(program_, {"/ONCE"}, Environment(""), dir_.File("first-"));
  ChildProcess second(program_, {"/ONCE"}, Environment(""), dir_.File("second-"));
  const ChildProcess::Result results[] = {first.Wait(), second.Wait()};
  ExpectEveryRowDeliveredOnce("two passes");
  if (HasFailure()) ADD_FAILURE() << Log();
  // One of them ran the pass; the other found it running, unless it came after its end.
  for (const ChildProcess::Result& result : results) {
    if (result.exit_code != 0) {
      EXPECT_EQ(result.exit_code, 1);
      EXPECT_EQ(result.err, "Integração de outro processo em andamento\n");
    }
  }
  EXPECT_NE(Log().find(" Processo Encerrado "), std::string::npos);
}

// Killed at random moments of 999-row passes, the next pass settles what the kill left open.
TEST_F(ProgramPasses, AKillAtAnyMomentOfAPassLeavesNoRowStoredTwiceNorLost) {
  // The program is killed, not the server: the server's flushing of its database plays no part,
  // and without it the rounds take a fraction of the time.
  const char* password = std::getenv("VELQUOR_FB_SYSDBA_PASSWORD");
  ASSERT_EQ(std::system(("gfix -user SYSDBA -password " + std::string(password ? password : "masterkey") +
                         " -write async " + firebird_.ToolPath())
                            .c_str()),
            0);
  std::mt19937 random(std::random_device{}());
  for (int round = 0; round < 20; ++round) {
    AddPending("r" + std::to_string(round) + "-", 999);
    std::filesystem::remove(LogPath());
    // The kill comes after a random number of row steps have begun, a random few hundred
    // microseconds into the next: at the insert, the record, the commit or the mark.
    const int rows_begun = std::uniform_int_distribution<int>(0, 999)(random);
    const auto within = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random));
    const std::string context = "round " + std::to_string(round) + ", killed after " + std::to_string(rows_begun) +
                                " rows and " + std::to_string(within.count()) + " us";
    {
      ChildProcess pass(program_, {"/ONCE"}, Environment(""), dir_.File("killed-"));
      testing::TextCount begun(LogPath(), "Importando 2.0:");
      testing::TextCount ended(LogPath(), " Processo Encerrado ");
      const auto deadline = std::chrono::steady_clock::now() + 120s;
      while (std::chrono::steady_clock::now() < deadline && rows_begun > 0) {
        if (begun.Update() >= rows_begun || ended.Update() > 0) break;
        std::this_thread::sleep_for(1ms);
      }
      std::this_thread::sleep_for(within);
      pass.Signal(SIGKILL);
      pass.Wait();
    }
    const ChildProcess::Result after = ChildProcess::Run(program_, {"/ONCE"}, Environment(""), dir_.File("after-"));
    ASSERT_EQ(after.exit_code, 0) << context << "\n" << after.err << Log();
    ExpectEveryRowDeliveredOnce(context);
    EXPECT_EQ(testing::JournalRecords(dir_.path()), "") << context;
    if (HasFailure()) {
      ADD_FAILURE() << Log();
      break;
    }
  }
}

}  // namespace
}  // namespace velquor
