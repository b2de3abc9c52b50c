#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "service/check/free_space_check.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/small_file_system.h"

namespace velquor {
namespace {

using testing::ScratchFolder;
using testing::SmallFileSystem;

const long kPassRoom = kLogRoomBytes + kJournalRoomBytes;

std::vector<Verdict> Verdicts(const CheckReport& report) {
  std::vector<Verdict> verdicts;
  for (const CheckLine& line : report.Lines()) {
    EXPECT_EQ(line.item, "free space");
    verdicts.push_back(line.verdict);
  }
  return verdicts;
}

// Enough room is what a pass may take: the log up to its cap and the journal of a full pass.
TEST(FreeSpaceCheck, WarnsBelowWhatAPassMayNeedAndFailsWithNoRoomLeft) {
  ScratchFolder dir;
  SmallFileSystem disk(dir.File("disk"));
  if (!disk.Mounted()) GTEST_SKIP() << "mounting a small file system needs root";
  CheckReport report;
  CheckFreeSpace(disk.path(), report);
  ASSERT_EQ(Verdicts(report), std::vector{Verdict::kWarn});
  EXPECT_TRUE(report.Lines()[0].reason.starts_with(disk.path() + ": ")) << report.Lines()[0].reason;
  EXPECT_TRUE(report.Lines()[0].reason.ends_with(" bytes free, less than the " + std::to_string(kPassRoom) +
                                                 " bytes a pass may need: free some room"))
      << report.Lines()[0].reason;

  disk.Fill();
  report = {};
  CheckFreeSpace(disk.path(), report);
  ASSERT_EQ(Verdicts(report), std::vector{Verdict::kFail});
  EXPECT_EQ(report.Lines()[0].reason,
            disk.path() + ": no room left: the next pass cannot write its log or its journal; free some room");
}

// The log and the journal count where they lie, behind their links: a log on a full disk of its
// own fails that disk's line, while the folder, holding the journal, has room enough.
TEST(FreeSpaceCheck, LooksWhereTheLogAndTheJournalLieBehindTheirLinks) {
  ScratchFolder dir;
  SmallFileSystem disk(dir.File("disk"));
  if (!disk.Mounted()) GTEST_SKIP() << "mounting a small file system needs root";
  const std::string folder = dir.File("program/");
  std::filesystem::create_directory(folder);
  std::filesystem::create_symlink(disk.path() + "LogQVIntegracao.txt", folder + "LogQVIntegracao.txt");
  disk.Fill();
  CheckReport report;
  CheckFreeSpace(folder, report);
  ASSERT_EQ(Verdicts(report), (std::vector{Verdict::kFail, Verdict::kOk}));
  EXPECT_TRUE(report.Lines()[0].reason.starts_with(disk.path() + ": no room left")) << report.Lines()[0].reason;
  EXPECT_TRUE(report.Lines()[1].reason.starts_with(folder + ": ")) << report.Lines()[1].reason;
  EXPECT_TRUE(report.Lines()[1].reason.ends_with(" bytes free, more than the " + std::to_string(kJournalRoomBytes) +
                                                 " bytes a pass may need"))
      << report.Lines()[1].reason;
}

}  // namespace
}  // namespace velquor
