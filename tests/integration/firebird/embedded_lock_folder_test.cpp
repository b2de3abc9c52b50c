#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "integration/firebird/firebird_database.h"
#include "tests/support/firebird_test_database.h"
#include "tests/support/scratch_folder.h"

namespace velquor::firebird {
namespace {

using velquor::testing::FirebirdTestDatabase;
using velquor::testing::ReadFileBytes;
using velquor::testing::ScratchFolder;
using velquor::testing::WriteFileBytes;

constexpr uid_t kNobody = 65534;

bool PrivateFolder(const std::string& path) {
  struct stat seen{};
  return lstat(path.c_str(), &seen) == 0 && S_ISDIR(seen.st_mode) && seen.st_uid == geteuid() &&
         (seen.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The embedded engine keeps its lock files in FIREBIRD_LOCK, /tmp/firebird when unset, and
// follows a link it finds there. Unless the administrator names a folder, the process gives it
// one only its own user writes: never a folder another user made first where it looks, with a
// link planted in it; a server's connection is made the same, and the engine then locks there.
TEST(EmbeddedLockFolderTest, TheEmbeddedEngineLocksOnlyInAFolderOfTheProcessesOwnUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to make a folder of another user";
  const ScratchFolder scratch;
  // One database for a server's connection, one the engine made for its own: the engine may be
  // another version than the server.
  const FirebirdTestDatabase servers;
  const FirebirdTestDatabase engines(FirebirdTestDatabase::Maker::kEmbeddedEngine);
  // A folder anyone may make things in, as /tmp is, where a local user was first.
  const std::string base = scratch.File("runtime");
  ASSERT_EQ(mkdir(base.c_str(), 01777), 0);
  ASSERT_EQ(chmod(base.c_str(), 01777), 0);
  const std::string victim = scratch.File("victim");
  WriteFileBytes(victim, "root's own");
  ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
  const std::string planted = base + "/velquor-firebird-" + std::to_string(geteuid());
  ASSERT_EQ(mkdir(planted.c_str(), 0777), 0);
  ASSERT_EQ(chmod(planted.c_str(), 0777), 0);
  std::filesystem::create_symlink(victim, planted + "/fb_init");
  ASSERT_EQ(lchown(planted.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(lchown((planted + "/fb_init").c_str(), kNobody, kNobody), 0);
  unsetenv("FIREBIRD_LOCK");
  setenv("XDG_RUNTIME_DIR", base.c_str(), 1);

  servers.Query("SELECT 1 FROM RDB$DATABASE");  // the client loads for a server's connection
  const char* lock = std::getenv("FIREBIRD_LOCK");
  ASSERT_NE(lock, nullptr);
  const std::string folder = lock;
  EXPECT_NE(std::filesystem::weakly_canonical(folder), std::filesystem::weakly_canonical(planted));
  EXPECT_TRUE(PrivateFolder(folder)) << folder;

  FirebirdDatabase database;
  database.SetDatabaseName(engines.File());
  database.SetLogin("SYSDBA", velquor::testing::SysdbaPassword());
  database.Open();
  database.Close();
  EXPECT_FALSE(std::filesystem::is_empty(folder)) << "the engine locked elsewhere";
  EXPECT_EQ(ReadFileBytes(victim), "root's own");
  struct stat seen{};
  ASSERT_EQ(stat(victim.c_str(), &seen), 0);
  EXPECT_EQ(seen.st_uid, 0u);
  EXPECT_EQ(seen.st_mode & 07777, 0600u);
  EXPECT_EQ(std::filesystem::directory_iterator(planted)->path().filename(), "fb_init");
}

// A folder the administrator names is used as it is: the tests' own servers have theirs.
TEST(EmbeddedLockFolderTest, AFolderTheAdministratorNamesIsKept) {
  const ScratchFolder scratch;
  setenv("FIREBIRD_LOCK", scratch.path().c_str(), 1);
  FirebirdTestDatabase db;
  db.Query("SELECT 1 FROM RDB$DATABASE");
  EXPECT_EQ(std::string(std::getenv("FIREBIRD_LOCK")), scratch.path());
}

}  // namespace
}  // namespace velquor::firebird
