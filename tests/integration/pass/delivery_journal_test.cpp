#include "integration/pass/delivery_journal.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "integration/errors.h"
#include "tests/support/scratch_folder.h"

namespace velquor {
namespace {

std::vector<std::string> Rowids(const std::vector<Delivery>& deliveries) {
  std::vector<std::string> rowids;
  for (const Delivery& d : deliveries) rowids.push_back(d.rowid + "=" + std::to_string(d.nrecno));
  return rowids;
}

TEST(DeliveryJournalTest, RecordsStayOpenAcrossReopeningUntilSettledAndCompactionKeepsOnlyThem) {
  testing::ScratchFolder folder;
  const std::string path = folder.File(kDeliveryJournalFileName);
  {
    DeliveryJournal journal(folder.path());
    journal.Record({"AAAR3sAAEAAAACXAAA", 41});
    journal.Record({"7", 42});
    journal.Record({"*BAEAB", 43});
    journal.Settle("7");
    EXPECT_EQ(testing::ReadFileBytes(path), "A 41 AAAR3sAAEAAAACXAAA\nX 42 7\nA 43 *BAEAB\n");
  }
  struct stat status {};
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_EQ(Rowids(DeliveryJournal::ReadOpen(folder.path())),
            (std::vector<std::string>{"AAAR3sAAEAAAACXAAA=41", "*BAEAB=43"}));

  DeliveryJournal journal(folder.path());
  EXPECT_TRUE(journal.IsOpen("*BAEAB"));
  EXPECT_FALSE(journal.IsOpen("7"));
  journal.Compact();
  EXPECT_EQ(testing::ReadFileBytes(path), "A 41 AAAR3sAAEAAAACXAAA\nA 43 *BAEAB\n");
  journal.Settle("*BAEAB");  // marks the rewritten file, where the record now lies
  journal.Record({"8", 44});
  EXPECT_EQ(testing::ReadFileBytes(path), "A 41 AAAR3sAAEAAAACXAAA\nX 43 *BAEAB\nA 44 8\n");
  journal.Settle("AAAR3sAAEAAAACXAAA");
  journal.Settle("8");
  journal.Compact();
  EXPECT_EQ(testing::ReadFileBytes(path), "");
  EXPECT_TRUE(DeliveryJournal::ReadOpen(folder.path()).empty());
}

TEST(DeliveryJournalTest, AMissingJournalHoldsNothingAndAnUnrecordableRowidIsRefused) {
  testing::ScratchFolder folder;
  EXPECT_TRUE(DeliveryJournal::ReadOpen(folder.path()).empty());
  DeliveryJournal journal(folder.path());
  for (const std::string rowid : {"", "a b", "x\ny"}) {
    EXPECT_THROW(journal.Record({rowid, 1}), Error) << rowid;
  }
  EXPECT_EQ(testing::ReadFileBytes(folder.File(kDeliveryJournalFileName)), "");
}

}  // namespace
}  // namespace velquor
