#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "integration/pass/delivery_journal.h"
#include "service/check/free_space_check.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/small_file_system.h"

namespace velquor {
namespace {

using testing::ScratchFolder;
using testing::SmallFileSystem;

std::vector<Verdict> Verdicts(const CheckReport& report) {
  std::vector<Verdict> verdicts;
  for (const CheckLine& line : report.Lines()) {
    EXPECT_EQ(line.item, "free space");
    verdicts.push_back(line.verdict);
  }
  return verdicts;
}

// Enough room is what a pass may take: the log up to its cap and what the journal takes of it.
TEST(FreeSpaceCheck, WarnsBelowWhatAPassMayNeedAndFailsWithNoRoomLeft) {
  ScratchFolder dir;
  SmallFileSystem disk(dir.File("disk"));
  if (!disk.Mounted()) GTEST_SKIP() << "mounting a small file system needs root";
  CheckReport report;
  CheckFreeSpace(disk.path(), report);
  ASSERT_EQ(Verdicts(report), std::vector{Verdict::kWarn});
  EXPECT_TRUE(report.Lines()[0].reason.starts_with(disk.path() + ": ")) << report.Lines()[0].reason;
  const long pass_room = kLogRoomBytes + DeliveryJournal::MostRoomAPassTakes(disk.path());
  EXPECT_TRUE(report.Lines()[0].reason.ends_with(" bytes free, less than the " + std::to_string(pass_room) +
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
  EXPECT_TRUE(report.Lines()[1].reason.ends_with(" bytes free, more than the " +
                                                 std::to_string(DeliveryJournal::MostRoomAPassTakes(folder)) +
                                                 " bytes a pass may need"))
      << report.Lines()[1].reason;
}

// What a pass writes to the journal is its position, and its rewrite of the open records an older
// version left, beside the file until it takes its place: room for the journal as it is once more,
// whatever the number of rows a pass reaches. A disk of 64 KiB holds that for a journal of 20 KiB,
// not for one of 40 KiB.
TEST(FreeSpaceCheck, TheJournalNeedsRoomForItsRewriteAndItsPosition) {
  struct Case {
    int records;  // of an older version, some 230 bytes each
    Verdict verdict;
  };
  for (const Case& c : {Case{0, Verdict::kOk}, Case{90, Verdict::kOk}, Case{180, Verdict::kWarn}}) {
    ScratchFolder dir;
    SmallFileSystem disk(dir.File("disk"));
    if (!disk.Mounted()) GTEST_SKIP() << "mounting a small file system needs root";
    std::filesystem::create_symlink(dir.File("LogQVIntegracao.txt"), disk.path() + "LogQVIntegracao.txt");
    std::string journal;
    for (int i = 1; i <= c.records; ++i)
      journal += "A " + std::to_string(i) + " " + std::string(200, 'R') + std::to_string(i) + " 0123456789abcdef 7\n";
    if (c.records > 0) testing::WriteFileBytes(disk.path() + kDeliveryJournalFileName, journal);
    CheckReport report;
    CheckFreeSpace(disk.path(), report);
    ASSERT_EQ(Verdicts(report), (std::vector{Verdict::kOk, c.verdict})) << c.records;
    EXPECT_TRUE(report.Lines()[1].reason.starts_with(disk.path() + ": ")) << report.Lines()[1].reason;
    constexpr size_t kLongestPosition = 2 + 256 + 1;  // "P ", the longest ROWID the journal keeps, the line end
    const std::string needed = " " + std::to_string(journal.size() + 2 * kLongestPosition) + " bytes a pass may need";
    EXPECT_NE(report.Lines()[1].reason.find(needed), std::string::npos) << report.Lines()[1].reason;
  }
}

}  // namespace
}  // namespace velquor
