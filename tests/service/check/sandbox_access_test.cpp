#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "service/check/sandbox_access.h"

namespace velquor {
namespace {

constexpr uid_t kVelquor = 990;

const ServiceUser kServiceUser{"velquor", kVelquor, {kVelquor}};
const ServiceUser kRoot{"root", 0, {0}};

FileOwner Folder(uid_t uid, mode_t mode) {
  return {uid, uid, S_IFDIR | mode, uid == 0 ? "root:root" : "velquor:velquor"};
}
FileOwner File(uid_t uid, mode_t mode) { return {uid, uid, S_IFREG | mode, uid == 0 ? "root:root" : "velquor:velquor"}; }

// The machine as the package leaves it, with a database in each place a case names.
std::map<std::string, FileOwner> PackagedMachine() {
  std::map<std::string, FileOwner> owners;
  for (const char* folder : {"/", "/var", "/var/opt", "/srv", "/etc", "/home", "/opt", "/opt/velquor", "/root"})
    owners[folder] = Folder(0, 0755);
  owners["/root"] = Folder(0, 0700);
  owners["/opt/velquor/bin"] = Folder(0, 0755);
  owners["/opt/velquor/bin/Velquor.ini"] = {0, kVelquor, S_IFREG | 0640, "root:velquor"};
  for (const char* folder : {"/var/opt/velquor", "/srv/velquor", "/etc/velquor", "/home/velquor"}) {
    owners[folder] = Folder(kVelquor, 0750);
    owners[std::string(folder) + "/velquor.fdb"] = File(kVelquor, 0600);
  }
  return owners;
}

ServiceSandbox Packaged() {
  return {{"/var/opt/velquor", "-/var/lib/prometheus/node-exporter/velquor"}, {}, "strict", "yes", "velquor"};
}

ServiceSandbox With(ServiceSandbox unit, const std::function<void(ServiceSandbox&)>& change) {
  change(unit);
  return unit;
}

constexpr const char* kSettings = "/opt/velquor/bin/Velquor.ini";
constexpr const char* kReadOnly = "the unit's ProtectSystem=strict leaves it read-only; add its folder to ReadWritePaths=";

// What the service's sandbox keeps from the next pass: its database to write, its settings to read.
TEST(SandboxAccess, JudgesTheDatabaseAndTheSettingsAsTheServiceReachesThem) {
  const struct {
    const char* name;
    ServiceSandbox unit;
    std::string firebird;
    std::map<std::string, FileOwner> changed;  // owners unlike the packaged machine's
    std::vector<std::string> expected;         // "path: reason"
    std::string settings = kSettings;
    ServiceUser user = kServiceUser;
  } cases[] = {
      {"the package's place", Packaged(), "/var/opt/velquor/velquor.fdb", {}, {}},
      {"outside ReadWritePaths=", Packaged(), "/srv/velquor/velquor.fdb", {},
       {std::string("/srv/velquor/velquor.fdb: ") + kReadOnly}},
      {"named in ReadWritePaths= by a drop-in",
       With(Packaged(), [](ServiceSandbox& u) { u.read_write_paths.push_back("/srv/velquor"); }),
       "/srv/velquor/velquor.fdb", {}, {}},
      {"an optional ReadWritePaths= entry counts as any other",
       With(Packaged(), [](ServiceSandbox& u) { u.read_write_paths.push_back("-/srv/velquor/"); }),
       "/srv/velquor/velquor.fdb", {}, {}},
      {"ReadWritePaths= naming a deeper folder alone",
       With(Packaged(), [](ServiceSandbox& u) { u.read_write_paths.push_back("/srv/velquor/sub"); }),
       "/srv/velquor/velquor.fdb", {}, {std::string("/srv/velquor/velquor.fdb: ") + kReadOnly}},
      {"the file alone in ReadWritePaths=, not its folder",
       With(Packaged(), [](ServiceSandbox& u) { u.read_write_paths.push_back("/srv/velquor/velquor.fdb"); }),
       "/srv/velquor/velquor.fdb", {}, {std::string("/srv/velquor (the database's folder): ") + kReadOnly}},
      {"under /home, even named in ReadWritePaths=",
       With(Packaged(), [](ServiceSandbox& u) { u.read_write_paths.push_back("/home/velquor"); }),
       "/home/velquor/velquor.fdb", {},
       {"/home/velquor/velquor.fdb: the unit's ProtectHome=yes hides it; set ProtectHome=read-only and add its "
        "folder to ReadWritePaths="}},
      {"under /home, ProtectHome=read-only and the folder in ReadWritePaths=",
       With(Packaged(),
            [](ServiceSandbox& u) {
              u.protect_home = "read-only";
              u.read_write_paths.push_back("/home/velquor");
            }),
       "/home/velquor/velquor.fdb", {}, {}},
      {"under /home, ProtectHome=tmpfs", With(Packaged(), [](ServiceSandbox& u) { u.protect_home = "tmpfs"; }),
       "/home/velquor/velquor.fdb", {},
       {"/home/velquor/velquor.fdb: the unit's ProtectHome=tmpfs hides it behind an empty folder; set "
        "ProtectHome=read-only and add its folder to ReadWritePaths="}},
      {"under an optional InaccessiblePaths= entry, whatever ReadWritePaths= says",
       With(Packaged(),
            [](ServiceSandbox& u) {
              u.inaccessible_paths.push_back("-/srv");
              u.read_write_paths.push_back("/srv/velquor");
            }),
       "/srv/velquor/velquor.fdb", {},
       {"/srv/velquor/velquor.fdb: the unit's InaccessiblePaths=-/srv hides it; take /srv out of InaccessiblePaths="}},
      {"through a server: the server writes it", Packaged(), "localhost:/srv/velquor/velquor.fdb", {}, {}},
      {"through a server with its port", Packaged(), "db.example/3051:/home/velquor/velquor.fdb", {}, {}},
      {"ProtectSystem=full keeps /etc, not /srv",
       {{}, {}, "full", "no", "velquor"}, "/etc/velquor/velquor.fdb", {},
       {"/etc/velquor/velquor.fdb: the unit's ProtectSystem=full leaves it read-only; add its folder to "
        "ReadWritePaths="}},
      {"ProtectSystem=yes leaves /etc writable", {{}, {}, "yes", "no", "velquor"}, "/etc/velquor/velquor.fdb", {}, {}},
      {"a folder the user cannot write", Packaged(), "/var/opt/velquor/velquor.fdb",
       {{"/var/opt/velquor", Folder(0, 0755)}},
       {"/var/opt/velquor (the database's folder): the unit's User=velquor may not write it (root:root, mode 0755); "
        "give velquor the right (chown, chmod) or change User="}},
      {"a file the user cannot write", Packaged(), "/var/opt/velquor/velquor.fdb",
       {{"/var/opt/velquor/velquor.fdb", File(0, 0644)}},
       {"/var/opt/velquor/velquor.fdb: the unit's User=velquor may not write it (root:root, mode 0644); give velquor "
        "the right (chown, chmod) or change User="}},
      {"a folder above it the user cannot enter", Packaged(), "/var/opt/velquor/velquor.fdb",
       {{"/var/opt", Folder(0, 0700)}},
       {"/var/opt/velquor/velquor.fdb: the unit's User=velquor may not enter /var/opt (root:root, mode 0700); give "
        "velquor the right (chown, chmod) or change User="}},
      {"settings the user cannot read", Packaged(), "/var/opt/velquor/velquor.fdb",
       {{kSettings, File(0, 0600)}},
       {"/opt/velquor/bin/Velquor.ini (the settings file): the unit's User=velquor may not read it (root:root, mode "
        "0600); give velquor the right (chown, chmod) or change User="}},
      {"settings under /root", Packaged(), "/var/opt/velquor/velquor.fdb", {},
       {"/root/Velquor.ini (the settings file): the unit's ProtectHome=yes hides it; set ProtectHome=read-only"},
       "/root/Velquor.ini"},
      {"root's permissions are its own", With(Packaged(), [](ServiceSandbox& u) { u.user = ""; }),
       "/var/opt/velquor/velquor.fdb", {{"/var/opt/velquor/velquor.fdb", File(kVelquor, 0600)}}, {}, kSettings, kRoot},
  };
  for (const auto& c : cases) {
    std::map<std::string, FileOwner> owners = PackagedMachine();
    for (const auto& [path, owner] : c.changed) owners[path] = owner;
    const OwnerLookup owner_of = [&](const std::string& path) -> std::optional<FileOwner> {
      const auto found = owners.find(path);
      return found == owners.end() ? std::nullopt : std::optional(found->second);
    };
    std::vector<std::string> found;
    for (const SandboxFinding& finding : SandboxFindings(c.unit, c.user, c.firebird, c.settings, owner_of))
      found.push_back(finding.path + ": " + finding.reason);
    EXPECT_EQ(found, c.expected) << c.name;
  }
}

}  // namespace
}  // namespace velquor
