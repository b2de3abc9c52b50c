#include "integration/pass/pass_lock.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "integration/errors.h"
#include "tests/support/scratch_folder.h"

namespace velquor {
namespace {

TEST(PassLockTest, OneHolderAtATimeUntilItLetsGo) {
  testing::ScratchFolder folder;
  std::optional<PassLock> first = PassLock::TryTake(folder.path());
  ASSERT_TRUE(first);
  struct stat st {};
  ASSERT_EQ(stat(folder.File("Velquor.lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_FALSE(PassLock::TryTake(folder.path()));  // a second taker, even in the same process
  std::optional<PassLock> moved = std::move(first);
  first.reset();  // the moved-from lock holds nothing to let go
  EXPECT_FALSE(PassLock::TryTake(folder.path()));
  moved.reset();
  EXPECT_TRUE(PassLock::TryTake(folder.path()));
}

TEST(PassLockTest, AFolderWithoutRoomForTheLockFileIsAnIoError) {
  testing::ScratchFolder folder;
  try {
    PassLock::TryTake(folder.File("missing/"));
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.code(), 2);
    EXPECT_STREQ(e.what(), "The specified file was not found");
  }
}

}  // namespace
}  // namespace velquor
