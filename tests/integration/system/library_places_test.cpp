#include "integration/system/library_places.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/scratch_folder.h"

namespace velquor {
namespace {

using testing::ScratchFolder;

TEST(LibraryPathFoldersTest, SplitsAsTheLoaderDoesWithAnEmptyEntryForTheCurrentFolder) {
  EXPECT_EQ(LibraryPathFolders(""), std::vector<std::string>{});
  EXPECT_EQ(LibraryPathFolders("/opt/a"), std::vector<std::string>{"/opt/a"});
  EXPECT_EQ(LibraryPathFolders("/opt/a:/opt/b;/opt/c"), (std::vector<std::string>{"/opt/a", "/opt/b", "/opt/c"}));
  EXPECT_EQ(LibraryPathFolders(":/opt/a:"), (std::vector<std::string>{".", "/opt/a", "."}));
}

// A folder everyone may write but that is sticky, as /tmp: what root owns there stays root's, what
// is not there yet anyone may make, and another user's entry is that user's to change.
TEST(PathWriterTest, ASharedStickyFolderKeepsRootsEntriesOnly) {
  if (geteuid() != 0) GTEST_SKIP() << "other owners need root";
  ScratchFolder shared;
  const std::string folder = shared.path().substr(0, shared.path().size() - 1);
  ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
  std::filesystem::create_directory(shared.File("roots"));
  std::filesystem::create_directory(shared.File("nobodys"));
  ASSERT_EQ(chown(shared.File("nobodys").c_str(), 65534, 65534), 0);
  EXPECT_EQ(PathWriter(shared.File("roots")), "");
  EXPECT_EQ(PathWriter(shared.File("roots/not-yet")), "");
  EXPECT_EQ(PathWriter(shared.File("not-yet")), "every user can write " + folder);
  EXPECT_EQ(PathWriter(shared.File("nobodys")), "user nobody can write " + shared.File("nobodys"));
  EXPECT_EQ(PathWriter(shared.File("nobodys/lib")), "user nobody can write " + shared.File("nobodys"));

  ASSERT_EQ(chmod(folder.c_str(), 0777), 0);  // not sticky: anyone may swap root's folder
  EXPECT_EQ(PathWriter(shared.File("roots")), "every user can write " + folder);

  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  ASSERT_EQ(symlink(shared.File("nobodys").c_str(), shared.File("link").c_str()), 0);
  EXPECT_EQ(PathWriter(shared.File("link/lib")), "user nobody can write " + shared.File("nobodys"));
  ASSERT_EQ(lchown(shared.File("link").c_str(), 65534, 65534), 0);
  EXPECT_EQ(PathWriter(shared.File("link/lib")), "user nobody owns the link " + shared.File("link"));
}

}  // namespace
}  // namespace velquor
