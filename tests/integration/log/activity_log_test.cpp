#include "integration/log/activity_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "integration/errors.h"
#include "tests/support/scratch_folder.h"

namespace velquor {
namespace {

using testing::ReadFileBytes;
using testing::ScratchFolder;
using testing::WriteFileBytes;

TEST(ActivityLog, CreatesTheFileAndWritesTheTextInWindows1252) {
  ScratchFolder dir;
  const std::string path = dir.File("LogQVIntegracao.txt");
  AppendLogLine(path, "Erro conexão");
  AppendLogLine(path, "");
  AppendLogLine(path, "a\rb");
  EXPECT_EQ(ReadFileBytes(path), "Erro conex\xE3o\r\n\r\na\rb\r\n");
}

TEST(ActivityLog, EmptiesTheFileOnlyPast10000Blocks) {
  ScratchFolder dir;
  const std::string path = dir.File("log.txt");
  WriteFileBytes(path, std::string(1280127, 'a'));
  AppendLogLine(path, "x");
  EXPECT_EQ(ReadFileBytes(path).size(), 1280127u + 3u);

  WriteFileBytes(path, std::string(1280128, 'a'));
  AppendLogLine(path, "x");
  EXPECT_EQ(ReadFileBytes(path), "x\r\n");
}

TEST(ActivityLog, CutsAtAnEndOfFileMarkInTheLastBlock) {
  ScratchFolder dir;
  const std::string path = dir.File("log.txt");
  WriteFileBytes(path, "uvw\x1Axyz");
  AppendLogLine(path, "n");
  EXPECT_EQ(ReadFileBytes(path), "uvwn\r\n");

  // A mark further back than the last 128 bytes stays.
  const std::string old = "a\x1A" + std::string(200, 'b');
  WriteFileBytes(path, old);
  AppendLogLine(path, "n");
  EXPECT_EQ(ReadFileBytes(path), old + "n\r\n");
}

TEST(ActivityLog, FailuresRaiseTheTextOfTheFileErrorWithItsCode) {
  ScratchFolder dir;
  const std::string path = dir.File("log.txt");
  WriteFileBytes(path, "old\r\n");
  chmod(path.c_str(), 0444);
  try {
    AppendLogLine(path, "x");
    FAIL();
  } catch (const IoError& e) {
    EXPECT_EQ(e.code(), 5);
    EXPECT_STREQ(e.what(), "File access denied");
  }
  chmod(path.c_str(), 0644);

  try {
    AppendLogLine(dir.File("missing/log.txt"), "x");
    FAIL();
  } catch (const IoError& e) {
    EXPECT_EQ(e.code(), 2);
    EXPECT_STREQ(e.what(), "The specified file was not found");
  }

  // A second writer at the same moment is refused with the sharing violation.
  const int holder = open(path.c_str(), O_WRONLY);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  try {
    AppendLogLine(path, "x");
    FAIL();
  } catch (const IoError& e) {
    EXPECT_EQ(e.code(), 32);
    EXPECT_STREQ(e.what(), "I/O error 32");
  }
  close(holder);
  AppendLogLine(path, "after");  // nothing was left open or locked
  EXPECT_EQ(ReadFileBytes(path), "old\r\nafter\r\n");
}

}  // namespace
}  // namespace velquor
