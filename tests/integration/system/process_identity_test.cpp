#include "integration/system/process_identity.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace velquor {
namespace {

// Whether a process tag names a process gone, judged on this host: the connection it made may
// then be ended. Anything not clearly gone is taken as alive.
TEST(ProcessIdentity, OnlyAProcessThatNoLongerRunsIsGone) {
  const std::string own = ProcessTag();
  const std::string boot = own.substr(0, own.find(':'));
  const std::string start_of_own = own.substr(own.rfind(':') + 1);
  const struct {
    const char* what;
    std::string tag;
    bool gone;
  } cases[] = {
      {"this process", own, false},
      {"another boot", "another-boot:" + std::to_string(getpid()) + ":" + start_of_own, true},
      {"no such process", boot + ":999999999:1", true},
      {"another process under this id", boot + ":" + std::to_string(getpid()) + ":1", true},
      {"not a process tag", "something else", false},
      {"no process id", boot + ":x:1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ProcessTagGone(c.tag), c.gone) << c.what << ": " << c.tag;
  EXPECT_NE(InstallationTag("/opt/velquor/bin/"), InstallationTag("/srv/outra/"));
  EXPECT_EQ(InstallationTag("/opt/velquor/bin/"), InstallationTag("/opt/velquor/bin/"));
}

}  // namespace
}  // namespace velquor
