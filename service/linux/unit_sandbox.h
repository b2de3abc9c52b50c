#pragma once

#include <map>
#include <string>
#include <vector>

namespace velquor {

// A host folder or file that a unit mounts at a path of its service's file system.
struct BoundPath {
  std::string source{};       // the host's path
  std::string destination{};  // where the service finds it
  bool read_only = false;     // BindReadOnlyPaths=
  bool optional = false;      // a leading '-': left out when the source is missing

  bool operator==(const BoundPath&) const = default;
};

// What a unit's sandbox lets its service reach of the file system, and as whom.
struct ServiceSandbox {
  std::vector<std::string> read_write_paths{};    // ReadWritePaths=, a leading '-' on an optional one
  std::vector<std::string> inaccessible_paths{};  // InaccessiblePaths=, likewise
  std::string protect_system = "no";              // ProtectSystem=: no, yes, full or strict
  std::string protect_home = "no";                // ProtectHome=: no, yes, read-only or tmpfs
  std::string user{};                             // User=; empty for root
  std::vector<std::string> read_only_paths{};     // ReadOnlyPaths=, likewise
  std::vector<BoundPath> bound_paths{};           // BindPaths= and BindReadOnlyPaths=
  // The folders of StateDirectory=, CacheDirectory=, LogsDirectory= and RuntimeDirectory=, from
  // the root: systemd makes them writable and hands them to the unit's user at each start.
  std::vector<std::string> service_directories{};
  bool private_tmp = false;                         // PrivateTmp=: /tmp and /var/tmp of its own, empty
  std::string group{};                              // Group=; empty for the user's own
  std::vector<std::string> supplementary_groups{};  // SupplementaryGroups=
  bool dynamic_user = false;                        // DynamicUser=: a user made at each start
  bool private_users = false;                       // PrivateUsers=: root maps to itself alone
  // Whether CapabilityBoundingSet= leaves root CAP_DAC_OVERRIDE (any file's permissions) and
  // CAP_DAC_READ_SEARCH (reading any file, entering any folder).
  bool dac_override = true;
  bool dac_read_search = true;
  // The settings that give the service a file system this reading does not model, as "Key=value"
  // (RootDirectory=, RootImage=, MountImages=, TemporaryFileSystem=).
  std::vector<std::string> unmodelled{};

  bool operator==(const ServiceSandbox&) const = default;
};

// The sandbox that the settings of a unit's files give its service, the files in the order
// systemd applies them (the unit file, then its drop-ins): a path list grows with each line and
// an empty line empties it; a later single setting (ProtectSystem=, User=, ...) replaces an
// earlier one; true, on and 1 read as yes, false, off, 0 and nothing as no. DynamicUser=yes
// brings what systemd adds to it: PrivateTmp=yes, ProtectSystem=strict, ProtectHome=read-only
// unless set, and a user and group named as the unit.
ServiceSandbox SandboxOfUnitFiles(const std::vector<std::string>& texts, const std::string& unit_name);

// The sandbox as the lines of systemctl show give it, taken from properties by name (those of
// kSandboxProperties).
ServiceSandbox SandboxOfShownProperties(const std::map<std::string, std::string>& properties);

// The properties SandboxOfShownProperties reads.
inline constexpr const char* kSandboxProperties[] = {"ReadWritePaths",
                                                     "InaccessiblePaths",
                                                     "ProtectSystem",
                                                     "ProtectHome",
                                                     "User",
                                                     "ReadOnlyPaths",
                                                     "BindPaths",
                                                     "BindReadOnlyPaths",
                                                     "StateDirectory",
                                                     "CacheDirectory",
                                                     "LogsDirectory",
                                                     "RuntimeDirectory",
                                                     "PrivateTmp",
                                                     "Group",
                                                     "SupplementaryGroups",
                                                     "DynamicUser",
                                                     "PrivateUsers",
                                                     "CapabilityBoundingSet",
                                                     "RootDirectory",
                                                     "RootImage",
                                                     "MountImages",
                                                     "TemporaryFileSystem"};

}  // namespace velquor
