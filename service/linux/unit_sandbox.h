#pragma once

#include <map>
#include <string>
#include <vector>

namespace velquor {

// What a unit's sandbox lets its service reach of the file system, and as whom.
struct ServiceSandbox {
  std::vector<std::string> read_write_paths;    // ReadWritePaths=, a leading '-' on an optional one
  std::vector<std::string> inaccessible_paths;  // InaccessiblePaths=, likewise
  std::string protect_system = "no";            // ProtectSystem=: no, yes, full or strict
  std::string protect_home = "no";              // ProtectHome=: no, yes, read-only or tmpfs
  std::string user;                             // User=; empty for root

  bool operator==(const ServiceSandbox&) const = default;
};

// The sandbox that the settings of a unit's files give its service, the files in the order
// systemd applies them (the unit file, then its drop-ins): a path list grows with each line and
// an empty line empties it; a later ProtectSystem=, ProtectHome= or User= replaces an earlier
// one; true, on and 1 read as yes, false, off, 0 and nothing as no.
ServiceSandbox SandboxOfUnitFiles(const std::vector<std::string>& texts, const std::string& unit_name);

// The sandbox as the lines of systemctl show give it (ReadWritePaths=, InaccessiblePaths=,
// ProtectSystem=, ProtectHome=, User=), taken from properties by name.
ServiceSandbox SandboxOfShownProperties(const std::map<std::string, std::string>& properties);

// The properties SandboxOfShownProperties reads.
inline constexpr const char* kSandboxProperties[] = {"ReadWritePaths", "InaccessiblePaths", "ProtectSystem",
                                                      "ProtectHome", "User"};

}  // namespace velquor
