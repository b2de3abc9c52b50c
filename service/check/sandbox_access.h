#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "service/linux/unit_sandbox.h"

namespace velquor {

// The user a unit runs its service as, with the groups that give it rights.
struct ServiceUser {
  std::string name;
  uid_t uid = 0;
  std::vector<gid_t> groups;  // its primary group and the others it belongs to
};

// Who owns a file or folder and what its mode lets others do.
struct FileOwner {
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0;    // the file's type and permission bits, as stat gives them
  std::string names;  // "owner:group", for the operator
};

// The owner of the file or folder at a path; nothing when there is none.
using OwnerLookup = std::function<std::optional<FileOwner>(const std::string& path)>;

// What the service does with a file.
enum class Access { kRead, kWrite };

// Why the service of unit, run as user, could not reach path for access: the sandbox hiding it
// (InaccessiblePaths=, ProtectHome=yes or tmpfs) or leaving it read-only (ProtectSystem=,
// ProtectHome=read-only, outside ReadWritePaths=), or the permissions of the file and the
// folders above it; nothing when it can. The deepest of the read-only and writable places
// holding path decides, a hidden place hides all below it. root's permissions are not judged.
std::optional<std::string> SandboxRefusal(const ServiceSandbox& unit, const ServiceUser& user, const std::string& path,
                                          Access access, const OwnerLookup& owner_of);

// The file of the embedded database that the FIREBIRD setting names: a path from the root;
// nothing for a server's database (host:path), which the server writes, or an alias.
std::optional<std::string> EmbeddedDatabaseFile(const std::string& firebird);

// A file the next pass needs that the service's sandbox keeps from it.
struct SandboxFinding {
  std::string path;    // with what it is, for the operator
  std::string reason;  // as SandboxRefusal gives it
};

// What the service of unit, run as user, cannot do of what the next pass needs: write the
// embedded database firebird names (then its folder, when the file itself is open to it), and
// read the settings file.
std::vector<SandboxFinding> SandboxFindings(const ServiceSandbox& unit, const ServiceUser& user,
                                            const std::string& firebird, const std::string& settings_file,
                                            const OwnerLookup& owner_of);

}  // namespace velquor
