#include "tests/support/volatile_disk.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/error_text.h"
#include "tests/support/scratch_folder.h"

namespace velquor::testing {
namespace {

using NameRule = VolatileDisk::NameRule;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;

void Check(int result, const std::string& what) {
  if (result < 0) throw std::system_error(errno, std::generic_category(), what);
}

// An open file of the disk, closed when the object goes away.
class Fd {
 public:
  Fd(const std::string& path, int flags) : fd_(open(path.c_str(), flags | O_CLOEXEC, 0644)) { Check(fd_, path); }
  ~Fd() { close(fd_); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  void WriteAt(off_t offset, const std::string& bytes) const {
    Check(pwrite(fd_, bytes.data(), bytes.size(), offset) == static_cast<ssize_t>(bytes.size()) ? 0 : -1, "pwrite");
  }
  void Truncate(off_t size) const { Check(ftruncate(fd_, size), "ftruncate"); }
  void Sync() const { Check(fsync(fd_), "fsync"); }
  void DataSync() const { Check(fdatasync(fd_), "fdatasync"); }
  int get() const { return fd_; }

 private:
  int fd_;
};

void SyncFolder(const std::string& path) { Fd(path, O_RDONLY | O_DIRECTORY).Sync(); }

// A new file with bytes, synced or not.
void Create(const std::string& path, const std::string& bytes, bool sync) {
  const Fd file(path, O_WRONLY | O_CREAT | O_EXCL);
  file.WriteAt(0, bytes);
  if (sync) file.Sync();
}

void Rename(const std::string& from, const std::string& to) { Check(rename(from.c_str(), to.c_str()), "rename"); }

// The files named, with their bytes, or absent (nullopt).
using Files = std::map<std::string, std::optional<std::string>>;

void ExpectFiles(const std::string& folder, const Files& files, const std::string& when) {
  for (const auto& [name, bytes] : files) {
    struct stat st {};
    const bool there = lstat((folder + name).c_str(), &st) == 0;
    if (!bytes) {
      EXPECT_FALSE(there) << name << " is there " << when;
    } else if (!there) {
      ADD_FAILURE() << name << " is missing " << when;
    } else {
      EXPECT_EQ(ReadFileBytes(folder + name), *bytes) << name << " " << when;
    }
  }
}

class VolatileDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = VolatileDisk::Unavailable(); !why.empty()) GTEST_SKIP() << why;
  }

  // The disk's folder, with files before the mount.
  std::string Folder(const std::map<std::string, std::string>& files = {}) const {
    const std::string folder = scratch_.File("disk/");
    Check(mkdir(folder.c_str(), 0755), folder);
    for (const auto& [name, bytes] : files) WriteFileBytes(folder + name, bytes);
    return folder;
  }

  ScratchFolder scratch_;
};

struct Case {
  const char* name;
  NameRule rule;
  // In the folder before the mount, so durable.
  std::map<std::string, std::string> before;
  std::function<void(VolatileDisk& disk, const std::string& root)> act;
  // After the cut.
  Files after;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const NameRule kStrict = NameRule::kFolderSync;
const NameRule kExt4 = NameRule::kExt4;

// The journal's compaction: a new copy written and synced, renamed over the old one.
void Compact(const std::string& root, bool sync_folder) {
  Create(root + "journal.new", "new", true);
  Rename(root + "journal.new", root + "journal");
  if (sync_folder) SyncFolder(root);
}

// A new file in a new folder, the file synced; then the new folder's own fsync, and its parent's.
void NewFolderWithFile(const std::string& root, bool sync_folder, bool sync_root) {
  Check(mkdir((root + "d").c_str(), 0755), "mkdir");
  Create(root + "d/f", "F", true);
  if (sync_folder) SyncFolder(root + "d");
  if (sync_root) SyncFolder(root);
}

const Case kCases[] = {
    {"WriteWithoutSyncIsLost", kStrict, {{"a", "old"}},
     [](VolatileDisk&, const std::string& root) { Fd(root + "a", O_WRONLY | O_TRUNC).WriteAt(0, "new"); },
     {{"a", "old"}}},
    {"WriteAndFdatasyncSurvive", kStrict, {{"a", "old"}},
     [](VolatileDisk&, const std::string& root) {
       const Fd a(root + "a", O_WRONLY | O_TRUNC);
       a.WriteAt(0, "newer");
       a.DataSync();
     },
     {{"a", "newer"}}},
    {"WriteAfterTheSyncIsLost", kStrict, {{"a", "old"}},
     [](VolatileDisk&, const std::string& root) {
       const Fd a(root + "a", O_WRONLY);
       a.WriteAt(0, "one");
       a.Sync();
       a.WriteAt(3, "two");
     },
     {{"a", "one"}}},
    {"TruncationAndFsyncSurvive", kStrict, {{"a", "old"}},
     [](VolatileDisk&, const std::string& root) {
       const Fd a(root + "a", O_WRONLY);
       a.Truncate(1);
       a.Sync();
     },
     {{"a", "o"}}},
    {"WriteThroughODsyncSurvives", kStrict, {{"a", "old"}},
     [](VolatileDisk&, const std::string& root) { Fd(root + "a", O_WRONLY | O_DSYNC).WriteAt(3, "+more"); },
     {{"a", "old+more"}}},
    {"WriteThroughOSyncSurvives", kStrict, {{"a", "old"}},
     [](VolatileDisk&, const std::string& root) { Fd(root + "a", O_WRONLY | O_SYNC).WriteAt(0, "NEW"); },
     {{"a", "NEW"}}},
    {"WriteThroughODsyncKeepsTheFilesEarlierWritesToo", kStrict, {{"a", "hello"}},
     [](VolatileDisk&, const std::string& root) {
       Fd(root + "a", O_WRONLY).WriteAt(0, "J");
       Fd(root + "a", O_WRONLY | O_DSYNC).WriteAt(5, "!");
     },
     {{"a", "Jello!"}}},
    {"SyncBeforeAnEarlierCutStays", kStrict, {{"a", "old"}},
     [](VolatileDisk& disk, const std::string& root) {
       {
         const Fd a(root + "a", O_WRONLY | O_TRUNC);
         a.WriteAt(0, "one");
         a.Sync();
       }
       disk.Cut();
       Fd(root + "a", O_WRONLY | O_TRUNC).WriteAt(0, "two");
     },
     {{"a", "one"}}},
    {"RenameWithoutFolderSyncIsLost", kStrict, {{"a", "A"}},
     [](VolatileDisk&, const std::string& root) { Rename(root + "a", root + "b"); },
     {{"a", "A"}, {"b", std::nullopt}}},
    {"RenameAndFolderSyncSurvive", kStrict, {{"a", "A"}},
     [](VolatileDisk&, const std::string& root) {
       Rename(root + "a", root + "b");
       SyncFolder(root);
     },
     {{"a", std::nullopt}, {"b", "A"}}},
    {"CompactionWithFolderSyncSurvives", kStrict, {{"journal", "old"}},
     [](VolatileDisk&, const std::string& root) { Compact(root, true); },
     {{"journal", "new"}, {"journal.new", std::nullopt}}},
    {"CompactionWithoutFolderSyncIsLost", kStrict, {{"journal", "old"}},
     [](VolatileDisk&, const std::string& root) { Compact(root, false); },
     {{"journal", "old"}, {"journal.new", std::nullopt}}},
    {"CompactionWithoutFolderSyncKeepsTheSyncedCopyOnExt4", kExt4, {{"journal", "old"}},
     [](VolatileDisk&, const std::string& root) { Compact(root, false); },
     {{"journal", "old"}, {"journal.new", "new"}}},
    {"NewFileSyncedWithoutFolderSyncIsLost", kStrict, {},
     [](VolatileDisk&, const std::string& root) { Create(root + "n", "N", true); },
     {{"n", std::nullopt}}},
    {"NewFileSyncedWithoutFolderSyncSurvivesOnExt4", kExt4, {},
     [](VolatileDisk&, const std::string& root) { Create(root + "n", "N", true); },
     {{"n", "N"}}},
    {"NewFileUnsyncedWithFolderSyncIsEmpty", kStrict, {},
     [](VolatileDisk&, const std::string& root) {
       Create(root + "n", "N", false);
       SyncFolder(root);
     },
     {{"n", ""}}},
    {"NewFileUnsyncedWithFolderSyncIsEmptyOnExt4", kExt4, {},
     [](VolatileDisk&, const std::string& root) {
       Create(root + "n", "N", false);
       SyncFolder(root);
     },
     {{"n", ""}}},
    {"NewFolderSyncedWithoutItsParentIsLost", kStrict, {},
     [](VolatileDisk&, const std::string& root) { NewFolderWithFile(root, true, false); },
     {{"d", std::nullopt}}},
    {"NewFolderAndItsParentSyncedSurvive", kStrict, {},
     [](VolatileDisk&, const std::string& root) { NewFolderWithFile(root, true, true); },
     {{"d/f", "F"}}},
    {"NewFileSyncedInANewFolderSurvivesOnExt4", kExt4, {},
     [](VolatileDisk&, const std::string& root) { NewFolderWithFile(root, false, false); },
     {{"d/f", "F"}}},
    {"RemovalWithoutFolderSyncComesBack", kStrict, {{"a", "A"}},
     [](VolatileDisk&, const std::string& root) { Check(unlink((root + "a").c_str()), "unlink"); },
     {{"a", "A"}}},
    {"RemovalWithoutFolderSyncComesBackOnExt4", kExt4, {{"a", "A"}},
     [](VolatileDisk&, const std::string& root) { Check(unlink((root + "a").c_str()), "unlink"); },
     {{"a", "A"}}},
    {"RemovalAndFolderSyncSurvive", kStrict, {{"a", "A"}},
     [](VolatileDisk&, const std::string& root) {
       Check(unlink((root + "a").c_str()), "unlink");
       SyncFolder(root);
     },
     {{"a", std::nullopt}}},
};

class VolatileDiskCaseTest : public VolatileDiskTest, public ::testing::WithParamInterface<Case> {};

TEST_P(VolatileDiskCaseTest, KeepsWhatWasSyncedAlone) {
  const Case& c = GetParam();
  const std::string folder = Folder(c.before);
  {
    VolatileDisk disk(folder, c.rule);
    c.act(disk, disk.path());
    disk.Cut();
    ExpectFiles(disk.path(), c.after, "on the disk after the cut");
  }
  ExpectFiles(folder, c.after, "in the folder once the disk is gone");
}

INSTANTIATE_TEST_SUITE_P(Cases, VolatileDiskCaseTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST_F(VolatileDiskTest, CutWithAFileOpenFailsAndLeavesTheDiskAsItWas) {
  VolatileDisk disk(Folder({{"a", "old"}}));
  {
    const Fd a(disk.path() + "a", O_WRONLY);
    a.WriteAt(0, "new");
    EXPECT_THAT(ErrorText<std::runtime_error>([&] { disk.Cut(); }), HasSubstr("must have ended"));
    EXPECT_EQ(ReadFileBytes(disk.path() + "a"), "new");
  }
  disk.Cut();
  EXPECT_EQ(ReadFileBytes(disk.path() + "a"), "old");
}

TEST_F(VolatileDiskTest, MountOverAFileFailsWithTheDaemonsReason) {
  WriteFileBytes(scratch_.File("file"), "");
  EXPECT_THAT(ErrorText<std::runtime_error>([&] { VolatileDisk disk(scratch_.File("file")); }),
              HasSubstr("did not mount " + scratch_.File("file") + " (exit status 1): power_cut_fs: cannot open " +
                        scratch_.File("file") + ": Not a directory"));
}

struct LockCase {
  const char* name;
  // Takes an exclusive lock without waiting: 0, or -1 with errno.
  int (*lock)(int fd);
};

void PrintTo(const LockCase& c, std::ostream* out) { *out << c.name; }

class VolatileDiskLockTest : public VolatileDiskTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(VolatileDiskLockTest, ExclusiveLockKeepsOtherOpensOutUntilClosed) {
  VolatileDisk disk(Folder({{"lock", ""}}));
  const Fd waiting(disk.path() + "lock", O_RDWR);
  {
    const Fd holding(disk.path() + "lock", O_RDWR);
    ASSERT_EQ(GetParam().lock(holding.get()), 0);
    errno = 0;
    EXPECT_EQ(GetParam().lock(waiting.get()), -1);
    EXPECT_THAT(errno, ::testing::AnyOf(EAGAIN, EWOULDBLOCK, EACCES));
  }
  EXPECT_EQ(GetParam().lock(waiting.get()), 0);
}

// Locks of the open file, not of the process: two opens of one process contend.
INSTANTIATE_TEST_SUITE_P(
    Locks, VolatileDiskLockTest,
    ::testing::Values(LockCase{"Flock", [](int fd) { return flock(fd, LOCK_EX | LOCK_NB); }},
                      LockCase{"FcntlOpenFileLock",
                               [](int fd) {
                                 struct flock whole {};
                                 whole.l_type = F_WRLCK;
                                 whole.l_whence = SEEK_SET;
                                 return fcntl(fd, F_OFD_SETLK, &whole);
                               }}),
    [](const ::testing::TestParamInfo<LockCase>& info) { return std::string(info.param.name); });

// isql on the embedded engine (no server: $FIREBIRD unset), with script; its output.
std::string Isql(const ScratchFolder& scratch, const std::string& script) {
  WriteFileBytes(scratch.File("script.sql"), script);
  const std::string command = "env -u FIREBIRD isql-fb -q -i '" + scratch.File("script.sql") + "' >'" +
                              scratch.File("isql.txt") + "' 2>&1 </dev/null";
  const int status = std::system(command.c_str());
  const std::string output = ReadFileBytes(scratch.File("isql.txt"));
  EXPECT_EQ(status, 0) << output;
  return output;
}

struct DatabaseCase {
  const char* name;
  NameRule rule;
  // The engine never syncs the database's folder: under the strict rule its name needs this.
  bool sync_folder;
};

void PrintTo(const DatabaseCase& c, std::ostream* out) { *out << c.name; }

class VolatileDiskDatabaseTest : public VolatileDiskTest, public ::testing::WithParamInterface<DatabaseCase> {};

TEST_P(VolatileDiskDatabaseTest, CommittedRowOfAnEmbeddedDatabaseSurvives) {
  VolatileDisk disk(Folder(), GetParam().rule);
  const std::string database = disk.path() + "velquor.fdb";
  Isql(scratch_, "CREATE DATABASE '" + database + "'; CREATE TABLE T (A INT); INSERT INTO T VALUES (41); COMMIT;");
  if (GetParam().sync_folder) SyncFolder(disk.path());
  disk.Cut();
  EXPECT_THAT(Isql(scratch_, "SET LIST ON; CONNECT '" + database + "'; SELECT A FROM T;"), ContainsRegex("A +41"));
}

INSTANTIATE_TEST_SUITE_P(Rules, VolatileDiskDatabaseTest,
                         ::testing::Values(DatabaseCase{"StrictWithFolderSync", kStrict, true},
                                           DatabaseCase{"Ext4", kExt4, false}),
                         [](const ::testing::TestParamInfo<DatabaseCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace velquor::testing
