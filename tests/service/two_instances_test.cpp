// Two program folders, as on two hosts, with one Oracle table and one Firebird database: passes of
// both at once must still store every source row exactly once. Each folder's pass lock keeps out
// only the passes of its own folder.

#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "integration/text_encoding.h"
#include "tests/service/child_process.h"
#include "tests/service/program_in_folder.h"
#include "tests/service/text_count.h"
#include "tests/support/scratch_folder.h"

namespace velquor {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::TextCount;

constexpr int kRounds = 3;
constexpr int kRowsPerRound = 300;  // one pass takes them all: both passes select every one of them
constexpr int kMostLaterPasses = 5;

// The host of ProgramInFolder, whose folder holds the stand-in Oracle database too, and a second
// host: its own copy of the program and its own settings file, naming the same Oracle database
// and the same Firebird database through the server, as a second machine would (the embedded
// engine opens a database file for one process alone).
class TwoInstances : public testing::ProgramInFolder {
 protected:
  TwoInstances() {
    std::filesystem::copy_file(VELQUOR_PROGRAM, second_.File("Velquor"));
    std::filesystem::copy_file(dir_.File("Velquor.ini"), second_.File("Velquor.ini"));
  }

  struct Instance {
    const char* name;
    std::string folder;
    std::string Program() const { return folder + "Velquor"; }
    std::string LogPath() const { return folder + "LogQVIntegracao.txt"; }
  };

  // One /ONCE pass of each instance, started together.
  std::vector<std::unique_ptr<ChildProcess>> StartPasses() {
    std::vector<std::unique_ptr<ChildProcess>> passes;
    for (const Instance& instance : instances_) {
      passes.push_back(std::make_unique<ChildProcess>(instance.Program(), std::vector<std::string>{"/ONCE"},
                                                      Environment(""), instance.folder));
    }
    return passes;
  }

  // What each pass said when it ended, for a failure.
  std::string WaitForEach(const std::string& what, std::vector<std::unique_ptr<ChildProcess>>& passes) {
    std::string told;
    for (size_t i = 0; i < passes.size(); ++i) {
      const ChildProcess::Result result = passes[i]->Wait();
      EXPECT_NE(result.exit_code, -1) << instances_[i].name << ", " << what
                                      << ": killed, or still at work after a minute";
      told += std::string(instances_[i].name) + ", " + what + ": exit code " + std::to_string(result.exit_code) +
              (result.err.empty() ? "\n" : ", " + result.err);
    }
    return told;
  }

  // Until each pass has opened both databases, its pending rows selected: with the Oracle
  // database's write lock held, neither can have marked a row, so both selected the same rows.
  bool BothOpened() {
    std::vector<TextCount> opened;
    for (const Instance& instance : instances_) opened.emplace_back(instance.LogPath(), " Firebird Aberto ");
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
      bool all = true;
      for (TextCount& count : opened) all = count.Update() > 0 && all;
      if (all) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }

  int Pending() {
    return std::stoi(
        oracle_.Query(std::string("SELECT COUNT(*) FROM ") + kTable + " WHERE STATUS = 'A'").at(0).at(0).value_or("0"));
  }

  // How many source rows are stored more than once, of how many.
  std::string StoredTwiceOrMore() {
    const auto twice = firebird_.Query(
        "SELECT COUNT(*) AS N FROM (SELECT DADOS FROM TMP_INTEGRACAO GROUP BY DADOS HAVING COUNT(*) > 1)");
    const auto all = oracle_.Query(std::string("SELECT COUNT(*) FROM ") + kTable);
    return twice.at(0).at("N").value_or("?") + " of " + all.at(0).at(0).value_or("?") +
           " source rows stored more than once";
  }

  std::string Logs() const {
    std::string logs;
    for (const Instance& instance : instances_) {
      logs += std::string("The activity log of ") + instance.name + ":\n" +
              Windows1252ToUtf8(testing::ReadFileBytes(instance.LogPath()));
    }
    return logs;
  }

  testing::ScratchFolder second_;
  const std::vector<Instance> instances_ = {{"instance A", dir_.path()}, {"instance B", second_.path()}};
};

TEST_F(TwoInstances, PassesOfTwoFoldersAtOnceDeliverEveryRowOnce) {
  for (int round = 0; round < kRounds; ++round) {
    const std::string context = "round " + std::to_string(round);
    AddPending("r" + std::to_string(round) + "-", kRowsPerRound);
    for (const Instance& instance : instances_) std::filesystem::remove(instance.LogPath());

    // Oracle's changes wait while the lock is held: both passes hold the same pending rows before
    // either marks one, however the two starts fall.
    oracle_.HoldLock();
    auto first = StartPasses();
    const bool overlapped = BothOpened();
    oracle_.ReleaseLock();
    std::string told = WaitForEach("pass 1", first);
    ASSERT_TRUE(overlapped) << context << ": the two passes had not both opened their databases within a minute\n"
                            << told << Logs();

    // A row the other instance had in hand is left for a later pass.
    for (int pass = 1; pass <= kMostLaterPasses && Pending() > 0; ++pass) {
      auto later = StartPasses();
      told += WaitForEach("pass " + std::to_string(pass + 1), later);
    }

    std::string counts;
    for (const Instance& instance : instances_) {
      const int imported = TextCount(instance.LogPath(), "Importando 2.0:").Update();
      counts += std::string(", ") + instance.name + " began " + std::to_string(imported) + " rows and marked " +
                std::to_string(TextCount(instance.LogPath(), "Tempo Execu").Update());
      EXPECT_GT(imported, 0) << context << ": " << instance.name << " worked on no row";
    }
    const std::string summary = context + counts + "; " + StoredTwiceOrMore();
    std::cout << summary << "\n";
    // Rows left while the other instance had them may keep the text of that.
    ExpectEveryRowDeliveredOnce(summary, EarlierErrors::kKept);
    if (HasFailure()) {
      ADD_FAILURE() << told;
      break;
    }
  }
}

}  // namespace
}  // namespace velquor
