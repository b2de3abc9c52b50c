#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "service/linux/installed_unit.h"
#include "service/linux/unit_sandbox.h"

namespace velquor {
namespace {

constexpr const char* kUnit = "QVServicoIntegrador.service";

// The sandbox's settings of a unit file and its drop-ins, read as systemd reads them.
TEST(UnitSandboxTest, SandboxSettingsAreReadAsSystemdReadsThem) {
  const struct {
    const char* name;
    std::vector<std::string> files;  // the unit file, then its drop-ins in their order
    ServiceSandbox expected;
  } cases[] = {
      {"no setting: nothing protected, root", {"[Service]\nExecStart=/opt/velquor/bin/Velquor\n"}, {}},
      {"the packaged unit's",
       {"[Service]\nUser=velquor\nReadWritePaths=/var/opt/velquor\n"
        "ReadWritePaths=-/var/lib/prometheus/node-exporter/velquor\nProtectSystem=strict\nProtectHome=yes\n"},
       {{"/var/opt/velquor", "-/var/lib/prometheus/node-exporter/velquor"}, {}, "strict", "yes", "velquor"}},
      {"a drop-in adds a path, quoted, and a specifier",
       {"[Service]\nReadWritePaths=/var/opt/velquor\n",
        "[Service]\nReadWritePaths=\"/srv/velquor data\" %S/velquor\nInaccessiblePaths=-/srv/secret\n"},
       {{"/var/opt/velquor", "/srv/velquor data", "/var/lib/velquor"}, {"-/srv/secret"}, "no", "no", ""}},
      {"an empty line empties the list; a later level replaces an earlier one",
       {"[Service]\nReadWritePaths=/var/opt/velquor\nProtectSystem=strict\nProtectHome=yes\nUser=velquor\n",
        "[Service]\nReadWritePaths=\nReadWritePaths=/srv/velquor\nProtectSystem=full\nProtectHome=read-only\n"
        "User=root\n"},
       {{"/srv/velquor"}, {}, "full", "read-only", "root"}},
      {"booleans in systemd's spellings",
       {"[Service]\nProtectSystem=true\nProtectHome=On\n", "[Service]\nProtectHome=0\n"}, {{}, {}, "yes", "no", ""}},
      {"other sections do not count",
       {"[Unit]\nProtectSystem=strict\n[Service]\nProtectHome=tmpfs\n[Install]\nUser=velquor\n"},
       {{}, {}, "no", "tmpfs", ""}},
  };
  for (const auto& c : cases) {
    const ServiceSandbox read = SandboxOfUnitFiles(c.files, kUnit);
    EXPECT_EQ(read, c.expected) << c.name << ": ReadWritePaths " << ::testing::PrintToString(read.read_write_paths)
                                << ", InaccessiblePaths " << ::testing::PrintToString(read.inaccessible_paths)
                                << ", ProtectSystem " << read.protect_system << ", ProtectHome "
                                << read.protect_home << ", User " << read.user;
  }
}

// What systemctl show says of the loaded unit's sandbox (as systemd 252 writes it: each path of a
// list in the shell's quoting, "yes" for a boolean level, an empty User= for root).
TEST(UnitSandboxTest, TheLoadedUnitsSandboxIsReadFromSystemctlShow) {
  const std::optional<InstalledUnit> loaded = UnitOfShownProperties(
      "LoadState=loaded\n"
      "FragmentPath=/lib/systemd/system/QVServicoIntegrador.service\n"
      "DropInPaths=\n"
      "Environment=\n"
      "NeedDaemonReload=no\n"
      "ReadWritePaths=/var/opt/velquor -/var/lib/prometheus/node-exporter/velquor \"/srv/velquor data\"\n"
      "InaccessiblePaths=-/srv/secret\n"
      "ProtectSystem=strict\n"
      "ProtectHome=yes\n"
      "User=velquor\n");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->sandbox.read_write_paths,
            (std::vector<std::string>{"/var/opt/velquor", "-/var/lib/prometheus/node-exporter/velquor",
                                      "/srv/velquor data"}));
  EXPECT_EQ(loaded->sandbox.inaccessible_paths, std::vector<std::string>{"-/srv/secret"});
  EXPECT_EQ(loaded->sandbox.protect_system, "strict");
  EXPECT_EQ(loaded->sandbox.protect_home, "yes");
  EXPECT_EQ(loaded->sandbox.user, "velquor");

  const std::optional<InstalledUnit> open = UnitOfShownProperties(
      "LoadState=loaded\nFragmentPath=/etc/systemd/system/QVServicoIntegrador.service\nReadWritePaths=\n"
      "InaccessiblePaths=\nProtectSystem=no\nProtectHome=no\nUser=\n");
  ASSERT_TRUE(open);
  EXPECT_EQ(open->sandbox, ServiceSandbox{});
}

}  // namespace
}  // namespace velquor
