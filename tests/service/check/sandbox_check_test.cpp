#include "service/check/sandbox_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "integration/settings/settings.h"
#include "integration/system/file_trust.h"
#include "tests/support/scratch_folder.h"

namespace velquor {
namespace {

// The program's folder with its settings and an embedded database in a folder of its own, and a
// link to that folder; the service's units are those of the scratch folder.
class SandboxCheck : public ::testing::Test {
 protected:
  SandboxCheck() {
    std::filesystem::create_directories(Units());
    std::filesystem::create_directories(Data());
    testing::WriteFileBytes(Database(), "");
    testing::WriteFileBytes(SettingsFilePath(Root()), "");
    std::filesystem::create_directory_symlink(Data(), Root() + "link");
    settings_.CAMINHO_FIREBIRD = Database();
    setenv("VELQUOR_SYSTEMD_UNIT_DIR", Units().c_str(), 1);
  }
  ~SandboxCheck() override { unsetenv("VELQUOR_SYSTEMD_UNIT_DIR"); }

  // The folder behind its links, as the check names the files in it.
  std::string Root() const { return std::filesystem::weakly_canonical(scratch_.path()).string() + "/"; }
  std::string Units() const { return Root() + "units"; }
  std::string Data() const { return Root() + "data"; }
  std::string Database() const { return Data() + "/velquor.fdb"; }

  // The check's one line for a unit with these lines in its [Service] section.
  CheckLine LineFor(const std::string& service) {
    testing::WriteFileBytes(Units() + "/QVServicoIntegrador.service",
                            "[Service]\nExecStart=/opt/velquor/bin/Velquor\n" + service);
    CheckReport report;
    CheckServiceSandbox(settings_, Root(), report);
    EXPECT_EQ(report.Lines().size(), 1u) << report.Table();
    return report.Lines().empty() ? CheckLine{} : report.Lines().front();
  }

  testing::ScratchFolder scratch_;
  CamposConfiguracao settings_;
};

// The installed unit judged on this machine's files and accounts: links followed, and "not
// judged" where the check does not model what the service meets.
TEST_F(SandboxCheck, JudgesTheInstalledUnitOnThisMachinesFiles) {
  const std::string nobody = UserName(65534) + ":" + GroupName(65534);
  const std::string reach = "write " + Database() + " and its folder, and read " + SettingsFilePath(Root());
  const struct {
    const char* name;
    std::string service;
    Verdict verdict;
    std::string reason;
    bool foreign_database = false;  // the database another user's, its mode 0600
  } cases[] = {
      {"ReadWritePaths= naming a link to the database's folder",
       "ProtectSystem=strict\nReadWritePaths=" + Root() + "link\n", Verdict::kOk, "the unit lets User=root " + reach},
      {"ReadOnlyPaths= naming that link", "ReadOnlyPaths=" + Root() + "link\n", Verdict::kFail,
       Database() + ": the unit's ReadOnlyPaths=" + Root() + "link leaves it read-only; take " + Root() +
           "link out of ReadOnlyPaths= (systemctl edit QVServicoIntegrador)"},
      {"root held to permissions by an empty bounding set", "CapabilityBoundingSet=\n", Verdict::kFail,
       Database() + ": the unit's User=root (held to permissions by its CapabilityBoundingSet=) may not write it (" +
           nobody +
           ", mode 0600); give root the right (chown, chmod) or change User= (systemctl edit "
           "QVServicoIntegrador)",
       true},
      {"a Group= the machine lacks", "Group=velquor-no-such-group\n", Verdict::kFail,
       "the unit's Group=velquor-no-such-group is no group of this machine, so systemd cannot start the service; "
       "create it or change Group= (systemctl edit QVServicoIntegrador)"},
      {"a user made at each start", "DynamicUser=yes\nBindPaths=" + Root() + "\n", Verdict::kWarn,
       "the unit's DynamicUser=yes makes the service's user at each start: whether it may " + reach + " is not judged"},
      {"a root of its own", "RootDirectory=/srv/root\nReadWritePaths=" + Data() + "\n", Verdict::kWarn,
       "the unit's RootDirectory=/srv/root gives the service a file system this check does not model: what it may "
       "reach, not judged"},
  };
  for (const auto& c : cases) {
    if (c.foreign_database && geteuid() != 0) continue;  // giving a file away takes root
    ASSERT_EQ(chown(Database().c_str(), c.foreign_database ? 65534 : geteuid(), c.foreign_database ? 65534 : getegid()),
              0);
    ASSERT_EQ(chmod(Database().c_str(), 0600), 0);
    const CheckLine line = LineFor(c.service);
    EXPECT_EQ(line.item, "service sandbox") << c.name;
    EXPECT_EQ(line.verdict, c.verdict) << c.name;
    EXPECT_EQ(line.reason, c.reason) << c.name;
  }
}

}  // namespace
}  // namespace velquor
