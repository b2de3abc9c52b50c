#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

#include "integration/time_limits.h"
#include "service/linux/systemd_unit.h"
#include "tests/support/scratch_folder.h"

namespace velquor {
namespace {

std::set<std::string> Lines(const std::string& text) {
  std::set<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.insert(line);
  return lines;
}

// The package's unit runs the service as its own user with its own places, and otherwise as the
// unit that /INSTALL writes: the same type, stop, sandbox and install lines.
TEST(PackagedUnitTest, HoldsEveryLineOfTheInstalledUnitButItsUserAndPlaces) {
  unsetenv("ORACLE_HOME");
  unsetenv("LD_LIBRARY_PATH");
  const std::set<std::string> packaged = Lines(testing::ReadFileBytes(VELQUOR_PACKAGED_UNIT));
  const ServiceIdentity identity{"QVServicoIntegrador", "Velquor", "/opt/velquor/bin/Velquor"};
  for (const std::string& line : Lines(UnitText(identity))) {
    if (line.starts_with("User=") || line.starts_with("ReadWritePaths=") || line.starts_with("StateDirectory=") ||
        line.starts_with("Environment=") || line.starts_with("NoExecPaths="))
      continue;
    EXPECT_EQ(packaged.count(line), 1u) << "not in the packaged unit: " << line;
  }
  // The limits the program's clocks are built around, in both units.
  for (const std::set<std::string>& unit : {packaged, Lines(UnitText(identity))}) {
    EXPECT_EQ(unit.count("TimeoutStopSec=" + std::to_string(kStopTimeLimit.count())), 1u);
    EXPECT_EQ(unit.count("WatchdogSec=" + std::to_string(kWatchdogLimit.count())), 1u);
  }
  EXPECT_EQ(packaged.count("User=velquor"), 1u);
  EXPECT_EQ(packaged.count("ReadWritePaths=/var/opt/velquor"), 1u);
}

// What a service taken over would need to lay traps for root, or to run code it wrote, no pass
// needs: no links, hard links or FIFOs are made, and nothing runs from the places it may write.
TEST(PackagedUnitTest, NeitherUnitLetsTheServiceMakeLinksOrRunWhatItWrote) {
  unsetenv("ORACLE_HOME");
  unsetenv("LD_LIBRARY_PATH");
  const std::set<std::string> packaged = Lines(testing::ReadFileBytes(VELQUOR_PACKAGED_UNIT));
  const std::set<std::string> installed = Lines(UnitText({"QVServicoIntegrador", "Velquor", "/opt/velquor/bin/Velquor"}));
  for (const std::set<std::string>& unit : {packaged, installed})
    EXPECT_EQ(unit.count("SystemCallFilter=~link linkat symlink symlinkat mknod mknodat"), 1u);
  EXPECT_EQ(packaged.count("NoExecPaths=/var/opt/velquor -/var/lib/prometheus/node-exporter/velquor"), 1u);
  EXPECT_EQ(installed.count("NoExecPaths=%S/QVServicoIntegrador"), 1u);
}

}  // namespace
}  // namespace velquor
