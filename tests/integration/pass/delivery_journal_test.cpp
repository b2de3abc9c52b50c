#include "integration/pass/delivery_journal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "integration/errors.h"
#include "tests/support/scratch_folder.h"

namespace velquor {
namespace {

using namespace std::string_literals;

constexpr const char* kPrint = "0123456789abcdef";

// The journal's records: its bytes before the room written ahead of them.
std::string Records(const std::string& path) {
  const std::string bytes = testing::ReadFileBytes(path);
  return bytes.substr(0, bytes.find('\0'));
}

std::vector<std::string> Described(const std::vector<Delivery>& deliveries) {
  std::vector<std::string> described;
  for (const Delivery& d : deliveries)
    described.push_back(d.rowid + "=" + std::to_string(d.nrecno) + (d.committed ? " committed" : ""));
  return described;
}

// What an older version left: its records, as it wrote them, stay open across openings until
// settled, and compaction keeps only them.
TEST(DeliveryJournalTest, AnOlderVersionsRecordsStayOpenUntilSettledAndCompactionKeepsOnlyThem) {
  testing::ScratchFolder folder;
  const std::string path = folder.File(kDeliveryJournalFileName);
  testing::WriteFileBytes(path, std::string("C 41 AAAR3sAAEAAAACXAAA ") + kPrint + "\nX 42 7 " + kPrint +
                                    "\nA 43 *BAEAB " + kPrint + "\nA 44 8\n" + std::string(64, '\0'));
  EXPECT_EQ(Described(DeliveryJournal::ReadOpen(folder.path())),
            (std::vector<std::string>{"AAAR3sAAEAAAACXAAA=41 committed", "*BAEAB=43", "8=44"}));

  DeliveryJournal journal(folder.path());
  EXPECT_TRUE(journal.IsOpen("*BAEAB"));
  EXPECT_FALSE(journal.IsOpen("7"));
  EXPECT_EQ(journal.Open().at(0).fingerprint, kPrint);
  EXPECT_EQ(journal.Open().at(2).fingerprint, "");  // a record of a journal that kept none
  journal.Compact();
  EXPECT_EQ(Records(path), std::string("C 41 AAAR3sAAEAAAACXAAA ") + kPrint + "\nA 43 *BAEAB " + kPrint + "\nA 44 8\n");
  struct stat status {};
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  journal.Settle("*BAEAB");  // marks the new file, where the record now lies
  EXPECT_EQ(Records(path), std::string("C 41 AAAR3sAAEAAAACXAAA ") + kPrint + "\nX 43 *BAEAB " + kPrint + "\nA 44 8\n");
  journal.Settle("AAAR3sAAEAAAACXAAA");
  journal.Settle("8");
  journal.Compact();
  EXPECT_EQ(Records(path), "");
  EXPECT_TRUE(DeliveryJournal::ReadOpen(folder.path()).empty());
}

// The walk's position is kept across openings, only its last line counts, and compaction keeps it
// beside the open records, or alone.
TEST(DeliveryJournalTest, TheWalksPositionOutlivesCompactionAndReopening) {
  testing::ScratchFolder folder;
  const std::string path = folder.File(kDeliveryJournalFileName);
  {
    DeliveryJournal journal(folder.path());
    EXPECT_EQ(journal.Position(), "");
    journal.SetPosition("12");
    journal.SetPosition("AAAR3sAAEAAAACXAAB");
    journal.SetPosition("");  // no row reached: the position stays
    for (const std::string rowid : {"a b", "x\ny"}) journal.SetPosition(rowid);  // no ROWID: nothing kept
    EXPECT_EQ(Records(path), "P 12\nP AAAR3sAAEAAAACXAAB\n");
  }
  testing::WriteFileBytes(path, std::string("A 41 11 ") + kPrint + "\n" + Records(path));  // an older version's
  {
    DeliveryJournal journal(folder.path());
    EXPECT_EQ(journal.Position(), "AAAR3sAAEAAAACXAAB");
    EXPECT_EQ(Described(journal.Open()), std::vector<std::string>{"11=41"});
    journal.Compact();  // the passed position goes
    EXPECT_EQ(Records(path), std::string("A 41 11 ") + kPrint + "\nP AAAR3sAAEAAAACXAAB\n");
    journal.Settle("11");
    journal.SetPosition("13");
    journal.Compact();
    EXPECT_EQ(Records(path), "P 13\n");
  }
  DeliveryJournal journal(folder.path());
  EXPECT_EQ(journal.Position(), "13");
  EXPECT_TRUE(journal.Open().empty());
}

TEST(DeliveryJournalTest, AMissingJournalHoldsNothing) {
  testing::ScratchFolder folder;
  EXPECT_TRUE(DeliveryJournal::ReadOpen(folder.path()).empty());
  EXPECT_EQ(DeliveryJournal::ReadPosition(folder.path()), "");
  DeliveryJournal journal(folder.path());
  EXPECT_EQ(testing::ReadFileBytes(folder.File(kDeliveryJournalFileName)), "");
}

// What a power cut during an append can leave after the last line end: bytes of the record, or
// none but the room the file grew by.
TEST(DeliveryJournalTest, ATornLastLineIsLeftOutWhenReadAndCutOffWhenOpened) {
  const struct {
    std::string after;  // what follows the last whole line
    std::optional<std::string> torn;
  } cases[] = {
      {"A 5 AAB", "A 5 AAB"},                       // the append's first bytes
      {"A 5 \0\0\0 "s + kPrint + "\n", std::string("A 5  ") + kPrint + "\n"},  // its middle lost
      {"C", "C"},
      {std::string(3, '\0'), std::nullopt},         // nothing of it: the room ahead
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.after));
    testing::ScratchFolder folder;
    const std::string path = folder.File(kDeliveryJournalFileName);
    testing::WriteFileBytes(path, "A 4 AAA\n" + c.after);
    EXPECT_EQ(Described(DeliveryJournal::ReadOpen(folder.path())), (std::vector<std::string>{"AAA=4"}));
    EXPECT_EQ(testing::ReadFileBytes(path), "A 4 AAA\n" + c.after);  // reading changes nothing
    DeliveryJournal journal(folder.path());
    EXPECT_EQ(journal.DroppedTail(), c.torn);
    EXPECT_EQ(Records(path), "A 4 AAA\n");
    journal.SetPosition("AAC");
    EXPECT_EQ(Records(path), "A 4 AAA\nP AAC\n");
  }
  // More than one append's worth after the last whole line is not a torn append: nothing is cut.
  for (const std::string& after : {"A 5 A\0B\nA 6 AAC\n"s, std::string(400, 'A')}) {
    testing::ScratchFolder folder;
    const std::string path = folder.File(kDeliveryJournalFileName);
    testing::WriteFileBytes(path, "A 4 AAA\n" + after);
    EXPECT_THROW(DeliveryJournal journal(folder.path()), Error);
    EXPECT_EQ(testing::ReadFileBytes(path), "A 4 AAA\n" + after);
  }
}

// A line that is no record stops the journal's opening with what to do about it: a damaged position
// is only removed (the walk then begins anew); a damaged delivery record is written again or
// removed once its row is known to be delivered.
TEST(DeliveryJournalTest, ADamagedLineSaysHowToRepairIt) {
  const std::string remove = "is not a position record; no row is delivered until it is repaired: remove that line";
  const std::string rewrite = "is not a delivery record; no row is delivered until it is repaired: write that line "
                              "again as \"A <NRECNO> <ROWID>\"";
  const struct {
    const char* what;
    std::string text;
    std::string error;
  } cases[] = {
      {"a position with a blank", "A 4 AAA\nP AAB AAC\n", "line 2 " + remove},
      {"a position without its ROWID", "P \n", "line 1 " + remove},
      {"a position too long", "P " + std::string(300, 'A') + "\n", "line 1 " + remove},
      {"a position too long to be a torn append", "A 4 AAA\nP " + std::string(400, 'A'), "line 2 " + remove},
      {"no record", "A 4 AAA\nhello\n", "line 2 " + rewrite},
      {"a record without its key", "X  1\n", "line 1 " + rewrite},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScratchFolder folder;
    const std::string path = folder.File(kDeliveryJournalFileName);
    testing::WriteFileBytes(path, c.text);
    try {
      DeliveryJournal journal(folder.path());
      ADD_FAILURE() << "opened";
    } catch (const Error& e) {
      const std::string error = e.what();
      EXPECT_EQ(error.find("Delivery journal " + path + ": " + c.error), 0u) << error;
      EXPECT_TRUE(error.ends_with("; leave every other line as it is")) << error;
      if (c.error.find(remove) != std::string::npos) {
        EXPECT_EQ(error.find("A <NRECNO>"), std::string::npos) << error;
      }
    }
    EXPECT_EQ(testing::ReadFileBytes(path), c.text);
  }
}

// The package puts the journal beside the program as a link into a folder the service may write;
// the program's own folder it may not. Compaction of an older version's records writes and renames
// there, and the link stays.
TEST(DeliveryJournalTest, CompactionBehindALinkReplacesTheFileInItsTargetsFolderAndKeepsTheLink) {
  testing::ScratchFolder program_folder;
  testing::ScratchFolder data;
  const std::string link = program_folder.File(kDeliveryJournalFileName);
  const std::string target = data.File(kDeliveryJournalFileName);
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  testing::WriteFileBytes(target, std::string("C 1 AAA ") + kPrint + "\nA 2 AAB " + kPrint + "\n");
  {
    DeliveryJournal journal(program_folder.path());
    journal.Settle("AAB");
    journal.SetPosition("AAB");
    chmod(program_folder.path().c_str(), 0555);  // root ignores it; the checks below don't
    journal.Compact();
    chmod(program_folder.path().c_str(), 0755);
    journal.SetPosition("AAC");
  }
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(Records(target), std::string("C 1 AAA ") + kPrint + "\nP AAB\nP AAC\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(program_folder.path()),
                          std::filesystem::directory_iterator()),
            1);  // the link alone
  EXPECT_FALSE(std::filesystem::exists(target + ".tmp"));
}

}  // namespace
}  // namespace velquor
