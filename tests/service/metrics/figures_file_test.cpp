#include "service/metrics/figures_file.h"
#include "service/metrics/figures_publisher.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "integration/errors.h"
#include "tests/support/error_text.h"
#include "tests/support/scratch_folder.h"

namespace velquor {
namespace {

using testing::ReadFileBytes;
using testing::ScratchFolder;
using testing::WriteFileBytes;

constexpr uid_t kNobody = 65534;

TEST(FiguresFile, ARelativeNameLiesInTheProgramsFolder) {
  EXPECT_EQ(FiguresFilePath("/opt/velquor/bin/", "velquor.prom"), "/opt/velquor/bin/velquor.prom");
  EXPECT_EQ(FiguresFilePath("/opt/velquor/bin/", "/var/lib/x.prom"), "/var/lib/x.prom");
  EXPECT_EQ(FiguresFilePath("/opt/velquor/bin/", ""), "");
}

// A reader of the file, such as a node exporter scraping it, sees the old figures or the new ones
// whole, never a part of them, however the reads and the writes fall.
TEST(FiguresFile, AReaderNeverSeesHalfAFile) {
  ScratchFolder folder;
  const std::string path = folder.File("velquor.prom");
  const std::string small = std::string(1000, 'a') + "\n";
  const std::string large = std::string(300000, 'b') + "\n";
  WriteFiguresFile(path, small);
  std::atomic<bool> writing = true;
  std::thread writer([&] {
    for (int i = 0; i < 400; ++i) WriteFiguresFile(path, i % 2 ? small : large);
    writing = false;
  });
  int reads = 0;
  int torn = 0;
  while (writing) {
    const std::string seen = ReadFileBytes(path);
    if (seen != small && seen != large) ++torn;
    ++reads;
  }
  writer.join();
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
  EXPECT_GT(reads, 0);
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

// Readable by the exporter's user whatever the writer's umask (the service's is 0077).
TEST(FiguresFile, EveryUserMayReadIt) {
  ScratchFolder folder;
  const std::string path = folder.File("velquor.prom");
  const mode_t umask_before = umask(0077);
  WriteFiguresFile(path, "velquor_x 1\n");
  umask(umask_before);
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// A link root (or the service's user) put there, as the package does, is followed: the file it
// leads to is replaced and the link stays. Another user's link is refused and leads nowhere.
TEST(FiguresFile, FollowsTrustedLinksAndRefusesAPlantedOne) {
  if (geteuid() != 0) GTEST_SKIP() << "planting another user's link needs root";
  ScratchFolder exporter;
  ScratchFolder own;
  const std::string path = exporter.File("velquor.prom");
  ASSERT_EQ(symlink(own.File("velquor.prom").c_str(), path.c_str()), 0);
  WriteFiguresFile(path, "velquor_x 1\n");
  CheckFiguresFileWritable(path);
  EXPECT_EQ(ReadFileBytes(own.File("velquor.prom")), "velquor_x 1\n");
  EXPECT_TRUE(std::filesystem::is_symlink(path));

  ScratchFolder elsewhere;
  const std::string victim = elsewhere.File("victim");
  WriteFileBytes(victim, "precious\n");
  ASSERT_EQ(unlink(path.c_str()), 0);
  ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
  ASSERT_EQ(lchown(path.c_str(), kNobody, kNobody), 0);
  EXPECT_EQ(testing::ErrorText([&] { WriteFiguresFile(path, "velquor_x 2\n"); }), "File access denied");
  EXPECT_EQ(testing::ErrorText([&] { CheckFiguresFileWritable(path); }), "File access denied");
  EXPECT_EQ(ReadFileBytes(victim), "precious\n");
  EXPECT_FALSE(std::filesystem::exists(victim + ".tmp"));
  EXPECT_TRUE(std::filesystem::is_symlink(path));
}

// A file that cannot be written leaves the service running; the system log hears of it once, and
// again only after a write has succeeded in between.
TEST(FiguresFile, AFailedWriteIsToldOnceUntilAWriteSucceeds) {
  ScratchFolder folder;
  const std::string path = folder.File("gone/velquor.prom");
  std::vector<std::string> told;
  FiguresPublisher publisher([&](const std::string& failure) { told.push_back(failure); });
  const TimePoint now = std::chrono::system_clock::now();
  publisher.Publish(now);  // no path yet: nothing written, nothing told
  publisher.SetPath(path);
  publisher.Publish(now);
  publisher.Publish(now, [](ServiceFigures& f) { f.delivered_total = 3; });
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], "Figures not written: The specified file was not found (" + path + ".tmp: No such file or directory)");
  std::filesystem::create_directory(folder.File("gone"));
  publisher.Publish(now);
  EXPECT_NE(ReadFileBytes(path).find("\nvelquor_delivered_rows_total 3\n"), std::string::npos);
  std::filesystem::remove_all(folder.File("gone"));
  publisher.Publish(now);
  EXPECT_EQ(told.size(), 2u);
}

}  // namespace
}  // namespace velquor
