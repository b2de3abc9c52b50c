#include "integration/system/file_trust.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "integration/errors.h"
#include "integration/log/activity_log.h"
#include "integration/pass/pass_lock.h"
#include "tests/support/scratch_folder.h"

namespace velquor {
namespace {

using testing::ReadFileBytes;
using testing::ScratchFolder;
using testing::WriteFileBytes;

constexpr uid_t kNobody = 65534;

// The log and the lock beside the program, in a folder another user can write: what that user
// plants there is refused, and nothing outside the folder is touched.
class PlantedFile : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "planting another user's files needs root";
    chmod(folder.path().c_str(), 0777);
    WriteFileBytes(victim, "precious\n");
  }
  void PlantLink(const std::string& name, const std::string& target, uid_t owner) {
    ASSERT_EQ(symlink(target.c_str(), folder.File(name).c_str()), 0);
    ASSERT_EQ(lchown(folder.File(name).c_str(), owner, owner), 0);
  }

  ScratchFolder folder;
  ScratchFolder elsewhere;
  const std::string victim = elsewhere.File("victim");
};

struct Use {
  const char* name;
  const char* file;
  std::function<void(const std::string& folder)> use;
};

const std::vector<Use>& Uses() {
  static const std::vector<Use> uses = {
      {"log", kActivityLogFileName, [](const std::string& f) { AppendLogLine(f + kActivityLogFileName, "linha"); }},
      {"lock", kPassLockFileName, [](const std::string& f) { PassLock::TryTake(f); }},
  };
  return uses;
}

void ExpectAccessDenied(const Use& use, const std::string& folder, const std::string& attack) {
  try {
    use.use(folder);
    ADD_FAILURE() << use.name << ", " << attack << ": not refused";
  } catch (const IoError& e) {
    EXPECT_EQ(e.code(), 5) << use.name << ", " << attack << ": " << e.what();
  }
}

TEST_F(PlantedFile, AnotherUsersLinkIsNeverFollowed) {
  for (const Use& use : Uses()) {
    PlantLink(use.file, victim, kNobody);
    ExpectAccessDenied(use, folder.path(), "a link to a file");
    EXPECT_EQ(ReadFileBytes(victim), "precious\n") << use.name;
    std::filesystem::remove(folder.File(use.file));

    const std::string nowhere = elsewhere.File(std::string("new-") + use.name);
    PlantLink(use.file, nowhere, kNobody);
    ExpectAccessDenied(use, folder.path(), "a dangling link");
    EXPECT_FALSE(std::filesystem::exists(nowhere)) << use.name << ": created through the link";
    std::filesystem::remove(folder.File(use.file));
  }
  if (::testing::Test::HasFailure()) return;
  // A log past its size cap behind the link is not emptied either.
  WriteFileBytes(victim, std::string(kLogBlockBytes * (kLogMaxBlocks + 1), 'x'));
  PlantLink(kActivityLogFileName, victim, kNobody);
  ExpectAccessDenied(Uses()[0], folder.path(), "a link to a full file");
  EXPECT_EQ(std::filesystem::file_size(victim), static_cast<uintmax_t>(kLogBlockBytes * (kLogMaxBlocks + 1)));
}

TEST_F(PlantedFile, WhatIsNoRegularFileIsNeverWritten) {
  for (const Use& use : Uses()) {
    ASSERT_EQ(mkfifo(folder.File(use.file).c_str(), 0666), 0);
    ExpectAccessDenied(use, folder.path(), "a pipe");
    std::filesystem::remove(folder.File(use.file));
  }
}

// Root's own links and the service user's are followed: how the package points the programs to
// the system's places for settings, log and lock.
TEST_F(PlantedFile, RootsLinksAreFollowed) {
  AppendLogLine(victim, "antes");
  PlantLink(kActivityLogFileName, victim, 0);
  PlantLink(kPassLockFileName, elsewhere.File("Velquor.lock"), 0);
  AppendLogLine(folder.File(kActivityLogFileName), "depois");
  EXPECT_TRUE(PassLock::TryTake(folder.path()));
  EXPECT_EQ(ReadFileBytes(victim), "precious\nantes\r\ndepois\r\n");
  EXPECT_TRUE(std::filesystem::is_regular_file(elsewhere.File("Velquor.lock")));
}

// A root /ONCE in the service user's folder leaves files the service can go on writing.
TEST_F(PlantedFile, WhatRootCreatesInAnotherUsersFolderIsThatUsers) {
  ASSERT_EQ(chown(elsewhere.path().c_str(), kNobody, kNobody), 0);
  AppendLogLine(elsewhere.File(kActivityLogFileName), "linha");
  EXPECT_TRUE(PassLock::TryTake(elsewhere.path()));
  for (const char* name : {kActivityLogFileName, kPassLockFileName}) {
    struct stat st {};
    ASSERT_EQ(stat(elsewhere.File(name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_uid, kNobody) << name;
    EXPECT_EQ(st.st_gid, kNobody) << name;
  }
  // In root's own folder, root keeps them.
  AppendLogLine(folder.File(kActivityLogFileName), "linha");
  struct stat st {};
  ASSERT_EQ(stat(folder.File(kActivityLogFileName).c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
}

TEST_F(PlantedFile, OtherWriterNamesWhoElseCanWrite) {
  struct Case {
    std::function<void(const std::string&)> make;
    std::string writer;
  };
  const std::vector<Case> cases = {
      {[](const std::string& p) { WriteFileBytes(p, ""); chmod(p.c_str(), 0644); }, ""},
      {[](const std::string& p) { WriteFileBytes(p, ""); chmod(p.c_str(), 0646); }, "every user"},
      {[](const std::string& p) { WriteFileBytes(p, ""); chmod(p.c_str(), 0664); chown(p.c_str(), 0, 100); },
       "group users"},
      {[](const std::string& p) { WriteFileBytes(p, ""); chmod(p.c_str(), 0600); chown(p.c_str(), kNobody, 0); },
       "user nobody"},
      {[this](const std::string& p) { symlink(victim.c_str(), p.c_str()); lchown(p.c_str(), kNobody, kNobody); },
       "a link of user nobody"},
      {[this](const std::string& p) { chmod(victim.c_str(), 0666); symlink(victim.c_str(), p.c_str()); },
       "every user"},  // through root's link, the file it leads to
      {[](const std::string&) {}, ""},  // no file: its own check says so
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string path = folder.File("f" + std::to_string(i));
    cases[i].make(path);
    EXPECT_EQ(OtherWriter(path), cases[i].writer) << "case " << i;
  }
  EXPECT_EQ(OtherWriter(folder.path()), "every user");
}

}  // namespace
}  // namespace velquor
