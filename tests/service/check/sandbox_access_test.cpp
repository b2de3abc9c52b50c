#include <sys/stat.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "service/check/sandbox_access.h"

namespace velquor {
namespace {

constexpr uid_t kVelquor = 990;

constexpr gid_t kFirebird = 120;

const ServiceUser kServiceUser{
    .name = "velquor", .uid = kVelquor, .gid = kVelquor, .group = "velquor", .groups = {kVelquor}};
const ServiceUser kRoot{.name = "root", .group = "root", .groups = {0}, .overrides = true, .reads_past = true};
// root without the privilege over others' files: the unit's bounding set or its user namespace.
const ServiceUser kRootHeld{.name = "root", .group = "root", .groups = {0}, .bound_by = "CapabilityBoundingSet="};
const ServiceUser kRootMapped{.name = "root",
                              .group = "root",
                              .groups = {0},
                              .overrides = true,
                              .reads_past = true,
                              .own_files_only = true,
                              .bound_by = "PrivateUsers=yes"};
const ServiceUser kFirebirdMember{
    .name = "velquor", .uid = kVelquor, .gid = kVelquor, .group = "velquor", .groups = {kVelquor, kFirebird}};

FileOwner Folder(uid_t uid, mode_t mode) {
  return {uid, uid, S_IFDIR | mode, uid == 0 ? "root:root" : "velquor:velquor"};
}
FileOwner File(uid_t uid, mode_t mode) { return {uid, uid, S_IFREG | mode, uid == 0 ? "root:root" : "velquor:velquor"}; }
FileOwner FirebirdFolder() { return {0, kFirebird, S_IFDIR | 0770, "root:firebird"}; }
FileOwner FirebirdFile() { return {0, kFirebird, S_IFREG | 0660, "root:firebird"}; }

// The machine as the package leaves it, with a database in each place a case names.
std::map<std::string, FileOwner> PackagedMachine() {
  std::map<std::string, FileOwner> owners;
  for (const char* folder :
       {"/", "/var", "/var/opt", "/var/lib", "/srv", "/etc", "/home", "/opt", "/opt/velquor", "/root"})
    owners[folder] = Folder(0, 0755);
  owners["/root"] = Folder(0, 0700);
  owners["/opt/velquor/bin"] = Folder(0, 0755);
  owners["/opt/velquor/bin/Velquor.ini"] = {0, kVelquor, S_IFREG | 0640, "root:velquor"};
  owners["/tmp"] = Folder(0, 01777);
  for (const char* folder : {"/var/opt/velquor", "/srv/velquor", "/etc/velquor", "/home/velquor", "/tmp/velquor"}) {
    owners[folder] = Folder(kVelquor, 0750);
    owners[std::string(folder) + "/velquor.fdb"] = File(kVelquor, 0600);
  }
  // A service folder as the package left it, root's until systemd hands it over.
  owners["/var/lib/velquor"] = Folder(0, 0755);
  owners["/var/lib/velquor/velquor.fdb"] = File(0, 0644);
  owners["/srv/firebird"] = FirebirdFolder();
  owners["/srv/firebird/velquor.fdb"] = FirebirdFile();
  return owners;
}

// The links of that machine: to the database's folder, absolute and relative, and into a home.
const std::map<std::string, std::string> kLinks = {
    {"/srv/link", "/srv/velquor"}, {"/srv/relative", "velquor"}, {"/srv/home", "/home/velquor"},
    {"/var/opt/current", "/var/opt/velquor"}};

// The service's user, with read_write its writable places.
ServiceSandbox Protected(std::vector<std::string> read_write, std::string system, std::string home) {
  ServiceSandbox unit;
  unit.read_write_paths = std::move(read_write);
  unit.protect_system = std::move(system);
  unit.protect_home = std::move(home);
  unit.user = "velquor";
  return unit;
}

ServiceSandbox Packaged() {
  return Protected({"/var/opt/velquor", "-/var/lib/prometheus/node-exporter/velquor"}, "strict", "yes");
}

ServiceSandbox Unit(const std::function<void(ServiceSandbox&)>& change) {
  ServiceSandbox unit = Protected({}, "no", "no");
  change(unit);
  return unit;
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
    std::optional<ServiceUser> user = kServiceUser;  // nothing: a user made at each start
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
       "/srv/velquor/velquor.fdb", {{"/srv/velquor/sub", Folder(kVelquor, 0750)}},
       {std::string("/srv/velquor/velquor.fdb: ") + kReadOnly}},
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
       Protected({}, "full", "no"), "/etc/velquor/velquor.fdb", {},
       {"/etc/velquor/velquor.fdb: the unit's ProtectSystem=full leaves it read-only; add its folder to "
        "ReadWritePaths="}},
      {"ProtectSystem=yes leaves /etc writable", Protected({}, "yes", "no"), "/etc/velquor/velquor.fdb", {}, {}},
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
      {"root held to permissions by the bounding set", With(Packaged(), [](ServiceSandbox& u) { u.user = ""; }),
       "/var/opt/velquor/velquor.fdb",
       {{"/var/opt/velquor", Folder(0, 0755)}, {"/var/opt/velquor/velquor.fdb", File(kVelquor, 0600)}},
       {"/var/opt/velquor/velquor.fdb: the unit's User=root (held to permissions by its CapabilityBoundingSet=) may "
        "not write it (velquor:velquor, mode 0600); give root the right (chown, chmod) or change User="},
       kSettings, kRootHeld},
      {"root in its own user namespace, over another's file", With(Packaged(), [](ServiceSandbox& u) { u.user = ""; }),
       "/var/opt/velquor/velquor.fdb",
       {{"/var/opt/velquor", Folder(0, 0755)}, {"/var/opt/velquor/velquor.fdb", File(kVelquor, 0600)}},
       {"/var/opt/velquor/velquor.fdb: the unit's User=root (held to permissions by its PrivateUsers=yes) may not "
        "write it (velquor:velquor, mode 0600); give root the right (chown, chmod) or change User="},
       kSettings, kRootMapped},
      {"root in its own user namespace, over its own files", With(Packaged(), [](ServiceSandbox& u) { u.user = ""; }),
       "/var/opt/velquor/velquor.fdb",
       {{"/var/opt/velquor", Folder(0, 0500)}, {"/var/opt/velquor/velquor.fdb", File(0, 0400)}}, {}, kSettings,
       kRootMapped},

      // A path the unit needs that the machine lacks: the service does not even start.
      {"ReadWritePaths= and a bind's source naming nothing, '-' marking one that may be missing",
       With(Packaged(),
            [](ServiceSandbox& u) {
              u.read_write_paths.push_back("/srv/gone");
              u.read_only_paths.push_back("-/srv/gone too");
              u.bound_paths.push_back({"/srv/away", "/srv/here", false, false});
              u.bound_paths.push_back({"/srv/away too", "/srv/there", true, true});
            }),
       "/var/opt/velquor/velquor.fdb", {},
       {"/srv/gone: the unit's ReadWritePaths=/srv/gone names nothing on this machine, so systemd cannot start the "
        "service; create it or mark the entry optional ('-')",
        "/srv/away: the unit's BindPaths=/srv/away:/srv/here names nothing on this machine, so systemd cannot start "
        "the service; create it or mark the entry optional ('-')"}},

      // Links: the sandbox's paths and the service's both behind their links.
      {"ReadWritePaths= naming a link to the database's folder",
       With(Packaged(), [](ServiceSandbox& u) { u.read_write_paths.push_back("/srv/link"); }),
       "/srv/velquor/velquor.fdb", {}, {}},
      {"ReadWritePaths= naming a relative link",
       With(Packaged(), [](ServiceSandbox& u) { u.read_write_paths.push_back("-/srv/relative/"); }),
       "/srv/velquor/velquor.fdb", {}, {}},
      {"the database through a link, judged where it leads", Packaged(), "/var/opt/current/velquor.fdb",
       {{"/var/opt/velquor/velquor.fdb", File(0, 0644)}},
       {"/var/opt/velquor/velquor.fdb: the unit's User=velquor may not write it (root:root, mode 0644); give velquor "
        "the right (chown, chmod) or change User="}},
      {"the database through a link into a hidden home", Packaged(), "/srv/home/velquor.fdb", {},
       {"/home/velquor/velquor.fdb: the unit's ProtectHome=yes hides it; set ProtectHome=read-only and add its "
        "folder to ReadWritePaths="}},

      // The service's folders: writable, and handed to its user unless they are the user's already.
      {"the database in the unit's StateDirectory=",
       With(Packaged(), [](ServiceSandbox& u) { u.service_directories.push_back("/var/lib/velquor"); }),
       "/var/lib/velquor/velquor.fdb", {}, {}},
      {"a StateDirectory= the user owns already keeps its files' owners",
       With(Packaged(), [](ServiceSandbox& u) { u.service_directories.push_back("/var/lib/velquor"); }),
       "/var/lib/velquor/velquor.fdb", {{"/var/lib/velquor", Folder(kVelquor, 0700)}},
       {"/var/lib/velquor/velquor.fdb: the unit's User=velquor may not write it (root:root, mode 0644); give velquor "
        "the right (chown, chmod) or change User="}},
      {"a service folder deeper than the database's is no help",
       With(Packaged(), [](ServiceSandbox& u) { u.service_directories.push_back("/var/lib/velquor/cache"); }),
       "/var/lib/velquor/velquor.fdb", {}, {std::string("/var/lib/velquor/velquor.fdb: ") + kReadOnly}},

      // Read-only places: the deepest decides, read-only over writable at the same path.
      {"ReadOnlyPaths= of the folder ReadWritePaths= names",
       With(Packaged(), [](ServiceSandbox& u) { u.read_only_paths.push_back("/var/opt/velquor"); }),
       "/var/opt/velquor/velquor.fdb", {},
       {"/var/opt/velquor/velquor.fdb: the unit's ReadOnlyPaths=/var/opt/velquor leaves it read-only; take "
        "/var/opt/velquor out of ReadOnlyPaths="}},
      {"ReadOnlyPaths= above a deeper ReadWritePaths=",
       With(Packaged(), [](ServiceSandbox& u) { u.read_only_paths.push_back("-/var"); }),
       "/var/opt/velquor/velquor.fdb", {}, {}},
      {"ReadOnlyPaths= without ProtectSystem=",
       Unit([](ServiceSandbox& u) { u.read_only_paths.push_back("/srv/link"); }), "/srv/velquor/velquor.fdb", {},
       {"/srv/velquor/velquor.fdb: the unit's ReadOnlyPaths=/srv/link leaves it read-only; take /srv/link out of "
        "ReadOnlyPaths="}},
      {"ProtectSystem=full over ReadWritePaths= of the same folder",
       Protected({"/etc"}, "full", "no"), "/etc/velquor/velquor.fdb", {},
       {"/etc/velquor/velquor.fdb: the unit's ProtectSystem=full leaves it read-only; add its folder to "
        "ReadWritePaths="}},
      {"bound read-only",
       Unit([](ServiceSandbox& u) { u.bound_paths.push_back({"/srv/velquor", "/srv/data", true, false}); }),
       "/srv/data/velquor.fdb", {},
       {"/srv/data/velquor.fdb: the unit's BindReadOnlyPaths=/srv/velquor:/srv/data leaves it read-only; bind it "
        "with BindPaths= instead"}},

      // A /tmp of the service's own: the host's files there are not the service's.
      {"the database in /tmp under PrivateTmp=yes", Unit([](ServiceSandbox& u) { u.private_tmp = true; }),
       "/tmp/velquor/velquor.fdb", {},
       {"/tmp/velquor/velquor.fdb: the unit's PrivateTmp=yes gives the service a /tmp of its own, without it; move "
        "it out of /tmp or add its folder to BindPaths="}},
      {"PrivateTmp=yes, whatever ReadWritePaths= says",
       With(Packaged(),
            [](ServiceSandbox& u) {
              u.private_tmp = true;
              u.read_write_paths.push_back("/tmp/velquor");
            }),
       "/tmp/velquor/velquor.fdb", {},
       {"/tmp/velquor/velquor.fdb: the unit's PrivateTmp=yes gives the service a /tmp of its own, without it; move "
        "it out of /tmp or add its folder to BindPaths="}},
      {"PrivateTmp=yes with the folder bound in",
       With(Packaged(),
            [](ServiceSandbox& u) {
              u.private_tmp = true;
              u.bound_paths.push_back({"/tmp/velquor", "/tmp/velquor", false, false});
            }),
       "/tmp/velquor/velquor.fdb", {}, {}},

      // Binds: the source's files at the destination, writable whatever protects the place above.
      {"ProtectHome=tmpfs with the home's folder bound in",
       With(Packaged(),
            [](ServiceSandbox& u) {
              u.protect_home = "tmpfs";
              u.bound_paths.push_back({"/home/velquor", "/home/velquor", false, false});
            }),
       "/home/velquor/velquor.fdb", {}, {}},
      {"ProtectHome=tmpfs with another folder bound into it",
       With(Packaged(),
            [](ServiceSandbox& u) {
              u.protect_home = "tmpfs";
              u.bound_paths.push_back({"/srv/link", "/home/velquor/data", false, false});
            }),
       "/home/velquor/data/velquor.fdb", {}, {}},
      {"ProtectHome=tmpfs, whatever ReadWritePaths= says",
       With(Packaged(),
            [](ServiceSandbox& u) {
              u.protect_home = "tmpfs";
              u.read_write_paths.push_back("/home/velquor");
            }),
       "/home/velquor/velquor.fdb", {},
       {"/home/velquor/velquor.fdb: the unit's ProtectHome=tmpfs hides it behind an empty folder; set "
        "ProtectHome=read-only and add its folder to ReadWritePaths="}},
      {"ProtectHome=yes hides a bind below it",
       With(Packaged(),
            [](ServiceSandbox& u) { u.bound_paths.push_back({"/srv/velquor", "/home/velquor", false, false}); }),
       "/home/velquor/velquor.fdb", {},
       {"/home/velquor/velquor.fdb: the unit's ProtectHome=yes hides it; set ProtectHome=read-only and add its "
        "folder to ReadWritePaths="}},
      {"a bind under ProtectSystem=strict, its source's owner deciding",
       With(Packaged(),
            [](ServiceSandbox& u) { u.bound_paths.push_back({"/srv/velquor", "/srv/data", false, false}); }),
       "/srv/data/velquor.fdb", {{"/srv/velquor", Folder(0, 0755)}},
       {"/srv/data (the database's folder): the unit's User=velquor may not write it (root:root, mode 0755); give "
        "velquor the right (chown, chmod) or change User="}},

      // The groups the service acts in.
      {"a database of a group the user is in",
       With(Packaged(), [](ServiceSandbox& u) { u.read_write_paths.push_back("/srv/firebird"); }),
       "/srv/firebird/velquor.fdb", {}, {}, kSettings, kFirebirdMember},
      {"a database of a group the user is not in",
       With(Packaged(), [](ServiceSandbox& u) { u.read_write_paths.push_back("/srv/firebird"); }),
       "/srv/firebird/velquor.fdb", {},
       {"/srv/firebird/velquor.fdb: the unit's User=velquor may not enter /srv/firebird (root:firebird, mode 0770); "
        "give velquor the right (chown, chmod) or change User="}},

      // A user made at each start: its rights are not judged, the sandbox's places are.
      {"DynamicUser=yes: the permissions unjudged", Packaged(), "/var/opt/velquor/velquor.fdb",
       {{"/var/opt/velquor/velquor.fdb", File(0, 0600)}}, {}, kSettings, std::nullopt},
      {"DynamicUser=yes: the places judged", Packaged(), "/srv/velquor/velquor.fdb", {},
       {std::string("/srv/velquor/velquor.fdb: ") + kReadOnly}, kSettings, std::nullopt},
  };
  for (const auto& c : cases) {
    std::map<std::string, FileOwner> owners = PackagedMachine();
    for (const auto& [path, owner] : c.changed) owners[path] = owner;
    const OwnerLookup owner_of = [&](const std::string& path) -> std::optional<FileOwner> {
      const auto found = owners.find(path);
      return found == owners.end() ? std::nullopt : std::optional(found->second);
    };
    const SandboxView view(c.unit, [](const std::string& path) -> std::optional<std::string> {
      const auto found = kLinks.find(path);
      return found == kLinks.end() ? std::nullopt : std::optional(found->second);
    });
    std::vector<std::string> found;
    for (const SandboxFinding& finding :
         SandboxFindings(view, c.user ? &*c.user : nullptr, c.firebird, c.settings, owner_of))
      found.push_back(finding.path + ": " + finding.reason);
    EXPECT_EQ(found, c.expected) << c.name;
  }
}

}  // namespace
}  // namespace velquor
