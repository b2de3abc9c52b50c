#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "service/check/sandbox_view.h"
#include "service/check/service_user.h"

namespace velquor {

// The owner of the file or folder at a path of the host; nothing when there is none.
using OwnerLookup = std::function<std::optional<FileOwner>(const std::string& path)>;

// The file of the embedded database that the FIREBIRD setting names: a path from the root;
// nothing for a server's database (host:path), which the server writes, or an alias.
std::optional<std::string> EmbeddedDatabaseFile(const std::string& firebird);

// A file the next pass needs that the service's sandbox keeps from it.
struct SandboxFinding {
  std::string path;    // where the service's links lead, with what it is, for the operator
  std::string reason;  // why, naming the setting or the permission to change
};

// A path the unit names without '-' that this machine lacks (systemd cannot start the service),
// and what the service, run as user in view, cannot do of what the next pass needs: write the
// embedded database firebird names (then its folder, when the file itself is open to it), and
// read the settings file; each kept from it by the sandbox hiding it (InaccessiblePaths=,
// ProtectHome=yes or tmpfs, PrivateTmp=yes) or leaving it read-only (ProtectSystem=,
// ProtectHome=read-only, ReadOnlyPaths=, BindReadOnlyPaths=), or by the permissions of the file
// and the folders above it as systemd leaves them at the start (a service folder handed to the
// user). A user of nothing (DynamicUser=yes: made at each start) has its permissions not judged.
std::vector<SandboxFinding> SandboxFindings(const SandboxView& view, const ServiceUser* user,
                                            const std::string& firebird, const std::string& settings_file,
                                            const OwnerLookup& owner_of);

}  // namespace velquor
