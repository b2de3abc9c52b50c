#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "service/linux/installed_unit.h"
#include "service/linux/unit_sandbox.h"

namespace velquor {
namespace {

constexpr const char* kUnit = "QVServicoIntegrador.service";

std::string Described(const ServiceSandbox& s) {
  std::string bound;
  for (const BoundPath& b : s.bound_paths)
    bound += std::string(b.optional ? "-" : "") + b.source + ":" + b.destination + (b.read_only ? ":ro " : " ");
  return "ReadWritePaths " + ::testing::PrintToString(s.read_write_paths) + ", InaccessiblePaths " +
         ::testing::PrintToString(s.inaccessible_paths) + ", ProtectSystem " + s.protect_system + ", ProtectHome " +
         s.protect_home + ", User " + s.user + ", ReadOnlyPaths " + ::testing::PrintToString(s.read_only_paths) +
         ", binds " + bound + ", directories " + ::testing::PrintToString(s.service_directories) + ", PrivateTmp " +
         std::to_string(s.private_tmp) + ", Group " + s.group + ", SupplementaryGroups " +
         ::testing::PrintToString(s.supplementary_groups) + ", DynamicUser " + std::to_string(s.dynamic_user) +
         ", PrivateUsers " + std::to_string(s.private_users) + ", dac_override " + std::to_string(s.dac_override) +
         ", dac_read_search " + std::to_string(s.dac_read_search) + ", unmodelled " +
         ::testing::PrintToString(s.unmodelled);
}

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
       {.read_write_paths = {"/var/opt/velquor", "-/var/lib/prometheus/node-exporter/velquor"},
        .protect_system = "strict",
        .protect_home = "yes",
        .user = "velquor"}},
      {"a drop-in adds a path, quoted, and a specifier",
       {"[Service]\nReadWritePaths=/var/opt/velquor\n",
        "[Service]\nReadWritePaths=\"/srv/velquor data\" %S/velquor\nInaccessiblePaths=-/srv/secret\n"},
       {.read_write_paths = {"/var/opt/velquor", "/srv/velquor data", "/var/lib/velquor"},
        .inaccessible_paths = {"-/srv/secret"}}},
      {"an empty line empties the list; a later level replaces an earlier one",
       {"[Service]\nReadWritePaths=/var/opt/velquor\nProtectSystem=strict\nProtectHome=yes\nUser=velquor\n",
        "[Service]\nReadWritePaths=\nReadWritePaths=/srv/velquor\nProtectSystem=full\nProtectHome=read-only\n"
        "User=root\n"},
       {.read_write_paths = {"/srv/velquor"}, .protect_system = "full", .protect_home = "read-only", .user = "root"}},
      {"booleans in systemd's spellings",
       {"[Service]\nProtectSystem=true\nProtectHome=On\n", "[Service]\nProtectHome=0\n"}, {.protect_system = "yes"}},
      {"other sections do not count",
       {"[Unit]\nProtectSystem=strict\n[Service]\nProtectHome=tmpfs\n[Install]\nUser=velquor\n"},
       {.protect_home = "tmpfs"}},
  };
  for (const auto& c : cases) {
    const ServiceSandbox read = SandboxOfUnitFiles(c.files, kUnit);
    EXPECT_EQ(read, c.expected) << c.name << ": " << Described(read);
  }
}

ServiceSandbox With(const std::function<void(ServiceSandbox&)>& change) {
  ServiceSandbox sandbox;
  change(sandbox);
  return sandbox;
}

// The settings that decide what the service finds where and as whom, beyond the paths it may write.
TEST(UnitSandboxTest, MountsGroupsAndCapabilitiesAreReadAsSystemdReadsThem) {
  const struct {
    const char* name;
    std::vector<std::string> files;
    ServiceSandbox expected;
  } cases[] = {
      {"read-only paths grow, an empty line empties them",
       {"[Service]\nReadOnlyPaths=/srv/a\n", "[Service]\nReadOnlyPaths=\nReadOnlyPaths=-/srv/b \"/srv/c d\"\n"},
       With([](ServiceSandbox& s) { s.read_only_paths = {"-/srv/b", "/srv/c d"}; })},
      {"binds: a missing destination is the source, '-' optional, options after a second colon",
       {"[Service]\nBindPaths=/srv/velquor:/home/velquor -/srv/opt /srv/x:/srv/y:norbind\n"
        "BindReadOnlyPaths=/srv/ro:%S/ro:rbind\n"},
       With([](ServiceSandbox& s) {
         s.bound_paths = {{"/srv/velquor", "/home/velquor", false, false},
                          {"/srv/opt", "/srv/opt", false, true},
                          {"/srv/x", "/srv/y", false, false},
                          {"/srv/ro", "/var/lib/ro", true, false}};
       })},
      {"an empty BindPaths= empties the binds of both settings",
       {"[Service]\nBindPaths=/srv/a\nBindReadOnlyPaths=/srv/b\n", "[Service]\nBindPaths=\nBindPaths=/srv/c\n"},
       With([](ServiceSandbox& s) { s.bound_paths = {{"/srv/c", "/srv/c", false, false}}; })},
      {"the service's folders under their roots, a link's name after a colon left out",
       {"[Service]\nStateDirectory=velquor %p/deep:link\nCacheDirectory=c\nLogsDirectory=l\n"
        "RuntimeDirectory=r\nStateDirectory=\nStateDirectory=s\n"},
       With([](ServiceSandbox& s) { s.service_directories = {"/var/lib/s", "/var/cache/c", "/var/log/l", "/run/r"}; })},
      {"the groups: Group= replaced, SupplementaryGroups= grown, quotes kept as systemd keeps them",
       {"[Service]\nUser=velquor\nGroup=velquor\nSupplementaryGroups=firebird\n",
        "[Service]\nGroup=firebird\nSupplementaryGroups=\nSupplementaryGroups=adm \"ssl\"\n"},
       With([](ServiceSandbox& s) {
         s.user = "velquor";
         s.group = "firebird";
         s.supplementary_groups = {"adm", "\"ssl\""};
       })},
      {"PrivateTmp=, PrivateUsers=",
       {"[Service]\nPrivateTmp=true\nPrivateUsers=yes\n", "[Service]\nPrivateUsers=off\n"},
       With([](ServiceSandbox& s) { s.private_tmp = true; })},
      {"DynamicUser=yes brings its user, group and protections",
       {"[Service]\nDynamicUser=yes\nProtectSystem=full\n"},
       With([](ServiceSandbox& s) {
         s.dynamic_user = true;
         s.user = s.group = "QVServicoIntegrador";
         s.private_tmp = true;
         s.protect_system = "strict";
         s.protect_home = "read-only";
       })},
      {"DynamicUser=yes keeps a ProtectHome= set and the user named",
       {"[Service]\nDynamicUser=1\nProtectHome=tmpfs\nUser=velquor\n"},
       With([](ServiceSandbox& s) {
         s.dynamic_user = true;
         s.user = s.group = "velquor";
         s.private_tmp = true;
         s.protect_system = "strict";
         s.protect_home = "tmpfs";
       })},
      {"an empty CapabilityBoundingSet= keeps nothing",
       {"[Service]\nCapabilityBoundingSet=\n"},
       With([](ServiceSandbox& s) { s.dac_override = s.dac_read_search = false; })},
      {"a first list replaces all, a later one adds",
       {"[Service]\nCapabilityBoundingSet=CAP_CHOWN\nCapabilityBoundingSet=cap_dac_read_search\n"},
       With([](ServiceSandbox& s) { s.dac_override = false; })},
      {"'~' takes out of all, a later '~' takes out more",
       {"[Service]\nCapabilityBoundingSet=~CAP_DAC_OVERRIDE\n", "[Service]\nCapabilityBoundingSet=~CAP_CHOWN\n"},
       With([](ServiceSandbox& s) { s.dac_override = false; })},
      {"a list after an empty one replaces it",
       {"[Service]\nCapabilityBoundingSet=\nCapabilityBoundingSet=CAP_DAC_OVERRIDE CAP_DAC_READ_SEARCH\n"}, {}},
      {"a file system of the service's own is named as written",
       {"[Service]\nRootDirectory=/srv/root\nTemporaryFileSystem=/var:ro\nTemporaryFileSystem=/srv\n"
        "MountImages=/srv/i.raw:/srv/m\nRootImage=\n"},
       With([](ServiceSandbox& s) {
         s.unmodelled = {"RootDirectory=/srv/root", "MountImages=/srv/i.raw:/srv/m",
                         "TemporaryFileSystem=/var:ro /srv"};
       })},
  };
  for (const auto& c : cases) {
    const ServiceSandbox read = SandboxOfUnitFiles(c.files, kUnit);
    EXPECT_EQ(read, c.expected) << c.name << ": " << Described(read);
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
  EXPECT_EQ(open->sandbox, ServiceSandbox{}) << Described(open->sandbox);
}

// The rest of the sandbox as systemctl show of systemd 252 gives it: binds as source:destination
// with ":rbind" for a recursive one, the service's folders by name, the groups in the shell's
// quoting, the bounding set as the names it holds, DynamicUser='s additions already made.
TEST(UnitSandboxTest, TheLoadedUnitsMountsGroupsAndCapabilitiesAreReadFromSystemctlShow) {
  const std::optional<InstalledUnit> loaded = UnitOfShownProperties(
      "LoadState=loaded\n"
      "FragmentPath=/etc/systemd/system/QVServicoIntegrador.service\n"
      "User=velquor\n"
      "Group=firebird\n"
      "DynamicUser=no\n"
      "SupplementaryGroups=adm \"\\\"ssl\\\"\"\n"
      "ReadOnlyPaths=/srv/ro \"-/srv/a b\"\n"
      "PrivateTmp=yes\n"
      "PrivateUsers=yes\n"
      "ProtectHome=tmpfs\n"
      "ProtectSystem=strict\n"
      "RuntimeDirectory=r1\n"
      "StateDirectory=stq/deep sty\n"
      "CacheDirectory=c1\n"
      "LogsDirectory=l1\n"
      "BindPaths=/srv/velquor:/home/velquor:rbind -/srv/x:/srv/x:rbind /srv/y:/srv/z\n"
      "BindReadOnlyPaths=/srv/q:/srv/w:rbind\n"
      "CapabilityBoundingSet=cap_chown cap_dac_read_search\n"
      "RootDirectory=\n"
      "RootImage=\n"
      "MountImages=\n"
      "TemporaryFileSystem=/var:ro /srv\n");
  ASSERT_TRUE(loaded);
  ServiceSandbox expected;
  expected.protect_system = "strict";
  expected.protect_home = "tmpfs";
  expected.user = "velquor";
  expected.read_only_paths = {"/srv/ro", "-/srv/a b"};
  expected.bound_paths = {{"/srv/velquor", "/home/velquor", false, false},
                          {"/srv/x", "/srv/x", false, true},
                          {"/srv/y", "/srv/z", false, false},
                          {"/srv/q", "/srv/w", true, false}};
  expected.service_directories = {"/var/lib/stq/deep", "/var/lib/sty", "/var/cache/c1", "/var/log/l1", "/run/r1"};
  expected.private_tmp = true;
  expected.group = "firebird";
  expected.supplementary_groups = {"adm", "\"ssl\""};
  expected.private_users = true;
  expected.dac_override = false;
  expected.unmodelled = {"TemporaryFileSystem=/var:ro /srv"};
  EXPECT_EQ(loaded->sandbox, expected) << Described(loaded->sandbox);

  const std::optional<InstalledUnit> dynamic = UnitOfShownProperties(
      "LoadState=loaded\nFragmentPath=/etc/systemd/system/QVServicoIntegrador.service\nUser=QVServicoIntegrador\n"
      "Group=QVServicoIntegrador\nDynamicUser=yes\nPrivateTmp=yes\nProtectHome=read-only\nProtectSystem=strict\n"
      "CapabilityBoundingSet=cap_chown cap_dac_override cap_dac_read_search cap_fowner\n");
  ASSERT_TRUE(dynamic);
  EXPECT_TRUE(dynamic->sandbox.dynamic_user);
  EXPECT_TRUE(dynamic->sandbox.dac_override && dynamic->sandbox.dac_read_search);
  EXPECT_EQ(dynamic->sandbox.group, "QVServicoIntegrador");
}

}  // namespace
}  // namespace velquor
