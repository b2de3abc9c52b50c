#include "integration/firebird/lock_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/scratch_folder.h"

namespace velquor::firebird {
namespace {

using velquor::testing::ScratchFolder;

// What is at base/velquor-firebird-<uid> before the engine's lock folder is chosen, and whether
// it is the folder chosen: only a folder of the user's own that no one else may write is.
TEST(LockFolderTest, ThePlaceOfTheUsersFolderIsUsedOnlyWhenItHoldsTheUsersPrivateFolder) {
  struct Case {
    const char* name;
    std::function<void(const std::string& place, const std::string& elsewhere)> make;
    bool used;
    bool needs_root;
  };
  const Case cases[] = {
      {"nothing", [](const std::string&, const std::string&) {}, true, false},
      {"the user's own folder", [](const std::string& place, const std::string&) { mkdir(place.c_str(), 0700); },
       true, false},
      {"the user's folder others may write",
       [](const std::string& place, const std::string&) {
         mkdir(place.c_str(), 0700);
         chmod(place.c_str(), 0777);
       },
       false, false},
      {"a link to the user's own folder",
       [](const std::string& place, const std::string& elsewhere) {
         mkdir(elsewhere.c_str(), 0700);
         std::filesystem::create_directory_symlink(elsewhere, place);
       },
       false, false},
      {"a file", [](const std::string& place, const std::string&) { velquor::testing::WriteFileBytes(place, ""); },
       false, false},
      {"another user's folder",
       [](const std::string& place, const std::string&) {
         mkdir(place.c_str(), 0700);
         chown(place.c_str(), 65534, 65534);
       },
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && geteuid() != 0) continue;
    const ScratchFolder base;
    const std::string place = base.File("velquor-firebird-" + std::to_string(geteuid()));
    c.make(place, base.File("elsewhere"));
    const std::string chosen = PrivateLockFolder(base.path().substr(0, base.path().size() - 1), geteuid());
    EXPECT_EQ(chosen == place, c.used) << chosen;
    struct stat seen{};
    ASSERT_EQ(lstat(chosen.c_str(), &seen), 0);
    EXPECT_TRUE(S_ISDIR(seen.st_mode));
    EXPECT_EQ(seen.st_uid, geteuid());
    EXPECT_EQ(seen.st_mode & 07777, 0700u);
    EXPECT_EQ(std::filesystem::path(chosen).parent_path(), std::filesystem::path(place).parent_path());
  }
}

}  // namespace
}  // namespace velquor::firebird
