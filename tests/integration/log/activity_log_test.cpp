#include "integration/log/activity_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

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

  // A writer of ours that never lets go is waited for a few seconds only, then refused with the
  // sharing violation.
  const int holder = open((path + ".lock").c_str(), O_RDONLY | O_CREAT, 0600);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  const auto start = std::chrono::steady_clock::now();
  try {
    AppendLogLine(path, "x");
    FAIL();
  } catch (const IoError& e) {
    EXPECT_EQ(e.code(), 32);
    EXPECT_STREQ(e.what(), "I/O error 32");
  }
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  close(holder);
  AppendLogLine(path, "after");  // nothing was left open or locked
  EXPECT_EQ(ReadFileBytes(path), "old\r\nafter\r\n");
}

TEST(ActivityLog, IsCreatedWithoutAccessForOthers) {
  ScratchFolder dir;
  const mode_t old_mask = umask(022);
  AppendLogLine(dir.File("log.txt"), "x");
  umask(old_mask);
  struct stat st {};
  ASSERT_EQ(stat(dir.File("log.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  ASSERT_EQ(stat(dir.File("log.txt.lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Anyone who may open the log can lock it: such a lock holds up no line.
TEST(ActivityLog, ALockOnTheLogFileHoldsUpNoLine) {
  ScratchFolder dir;
  const std::string path = dir.File("log.txt");
  AppendLogLine(path, "a");
  for (int operation : {LOCK_SH, LOCK_EX}) {
    const int holder = open(path.c_str(), O_RDONLY);
    ASSERT_EQ(flock(holder, operation), 0);
    AppendLogLine(path, "b");
    close(holder);
  }
  EXPECT_EQ(ReadFileBytes(path), "a\r\nb\r\nb\r\n");
}

// Writers at the same moment wait for each other: every line arrives whole, and the cap still
// empties the file.
TEST(ActivityLog, WritersAtTheSameMomentNeverMixTheirLines) {
  ScratchFolder dir;
  const std::string path = dir.File("log.txt");
  WriteFileBytes(path, std::string(1280000, 'a'));
  constexpr int kWriters = 4;
  constexpr int kLines = 200;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      const std::string line = std::string(100, static_cast<char>('k' + w));
      for (int i = 0; i < kLines; ++i) AppendLogLine(path, line);
    });
  }
  for (std::thread& writer : writers) writer.join();
  const std::string log = ReadFileBytes(path);
  ASSERT_EQ(log.size() % 102, 0u) << "the file was not emptied once past its cap";
  EXPECT_LT(log.size(), size_t{kWriters} * kLines * 102);
  for (size_t at = 0; at < log.size(); at += 102) {
    const std::string line = log.substr(at, 102);
    ASSERT_EQ(line, std::string(100, line[0]) + "\r\n") << "at " << at;
  }
}

}  // namespace
}  // namespace velquor
