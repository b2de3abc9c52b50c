#include "integration/system/loader_cache.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "integration/system/library_places.h"
#include "integration/system/loaded_library.h"
#include "tests/support/scratch_folder.h"

namespace velquor {
namespace {

using ::testing::Contains;
using testing::ScratchFolder;

// A library registered with the system's loader in a folder another user owns, as ldconfig caches
// it: the cache names the file, and root would load nothing from there.
TEST(LoaderCacheTest, NamesTheFilesOfANameAndRootRefusesAnotherUsersFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "ldconfig and the rule are root's";
  const std::optional<std::string> runtime = LoadedLibraryPath("libstdc++.so.6");
  ASSERT_TRUE(runtime);
  ScratchFolder registered;
  ScratchFolder scratch;
  std::filesystem::copy_file(*runtime, registered.File("libstdc++.so.6"));
  testing::WriteFileBytes(scratch.File("ld.so.conf"), registered.path() + "\n");
  const std::string ldconfig = "ldconfig -X -C '" + scratch.File("ld.so.cache") + "' -f '" + scratch.File("ld.so.conf") + "'";
  ASSERT_EQ(std::system(ldconfig.c_str()), 0);

  const std::vector<std::string> files = LoaderCacheFiles(scratch.File("ld.so.cache"), "libstdc++.so.6");
  EXPECT_THAT(files, Contains(registered.File("libstdc++.so.6")));
  EXPECT_TRUE(LoaderCacheFiles(scratch.File("ld.so.cache"), "libnenhuma.so.1").empty());
  EXPECT_TRUE(LoaderCacheFiles(scratch.File("ld.so.conf"), "libstdc++.so.6").empty()) << "no cache at all";
  EXPECT_EQ(RootLibraryRefusal("", files), "");

  ASSERT_EQ(chown(registered.path().c_str(), 65534, 65534), 0);
  const std::string folder = registered.path().substr(0, registered.path().size() - 1);
  EXPECT_EQ(RootLibraryRefusal("", files),
            "not loaded by root from " + registered.File("libstdc++.so.6") + ", since user nobody can write " + folder);
}

}  // namespace
}  // namespace velquor
