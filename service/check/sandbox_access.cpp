#include "service/check/sandbox_access.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

namespace velquor {
namespace {

// What the service does with a file.
enum class Access { kRead, kWrite };

// The mode systemd gives a service folder at each start (StateDirectoryMode= and its kin by default).
constexpr mode_t kServiceFolderMode = S_IFDIR | 0755;

std::string Hides(const SandboxPlace& place, Access access) {
  const std::string by = "the unit's " + place.setting;
  if (place.setting.starts_with("InaccessiblePaths="))
    return by + " hides it; take " + place.named + " out of InaccessiblePaths=";
  if (place.setting.starts_with("PrivateTmp="))
    return by + " gives the service a " + place.path + " of its own, without it; move it out of " + place.path +
           " or add its folder to BindPaths=";
  return by + (place.kind == SandboxPlace::kEmpty ? " hides it behind an empty folder" : " hides it") +
         "; set ProtectHome=read-only" + (access == Access::kWrite ? " and add its folder to ReadWritePaths=" : "");
}

std::string LeavesReadOnly(const SandboxPlace& place) {
  const std::string by = "the unit's " + place.setting + " leaves it read-only; ";
  if (place.setting.starts_with("ReadOnlyPaths=")) return by + "take " + place.named + " out of ReadOnlyPaths=";
  if (place.setting.starts_with("BindReadOnlyPaths=")) return by + "bind it with BindPaths= instead";
  return by + "add its folder to ReadWritePaths=";
}

std::string Described(const FileOwner& owner) {
  char mode[8];
  // The mask drops the file type and keeps at most four octal digits: 0100640 prints as 0640.
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(owner.mode & 07777));
  return "(" + owner.names + ", mode " + mode + ")";
}

// Who owns path of the service's file system once systemd has started it: a folder of the
// sandbox's own is root's; a service folder, and all in it unless it was the user's already,
// the user's; otherwise the host's file. Nothing when there is none.
std::optional<FileOwner> OwnerInService(const SandboxView& view, const ServiceUser& user, const std::string& path,
                                        const OwnerLookup& owner_of) {
  const std::optional<std::string> host = view.HostPath(path);
  if (!host) return FileOwner{0, 0, S_IFDIR | 0755, "root:root"};
  std::optional<FileOwner> owner = owner_of(*host);
  const SandboxPlace* folder = view.HandedOver(path);
  if (!owner || !folder) return owner;
  const std::string names = user.name + ":" + user.group;
  if (path == folder->path) return FileOwner{user.uid, user.gid, kServiceFolderMode, names};
  // systemd leaves what lies in a folder the user owns already as it is.
  const std::optional<std::string> top_host = view.HostPath(folder->path);
  const std::optional<FileOwner> top = top_host ? owner_of(*top_host) : std::nullopt;
  if (!top || top->uid != user.uid || top->gid != user.gid) *owner = {user.uid, user.gid, owner->mode, names};
  return owner;
}

std::optional<std::string> PermissionRule(const SandboxView& view, const ServiceUser& user, const std::string& path,
                                          Access access, const OwnerLookup& owner_of) {
  const std::string as = "the unit's User=" + user.name +
                         (user.bound_by.empty() ? "" : " (held to permissions by its " + user.bound_by + ")");
  const std::string remedy = "; give " + user.name + " the right (chown, chmod) or change User=";
  std::string above;
  for (const auto& part : std::filesystem::path(path).parent_path()) {
    above = NormalPath((std::filesystem::path(above.empty() ? "/" : above) / part).string());
    const std::optional<FileOwner> folder = OwnerInService(view, user, above, owner_of);
    if (!folder) return std::nullopt;  // a missing folder is another line's business
    if (!Permits(user, *folder, 1)) return as + " may not enter " + above + " " + Described(*folder) + remedy;
  }
  const std::optional<FileOwner> owner = OwnerInService(view, user, path, owner_of);
  if (!owner) return std::nullopt;
  const bool folder = S_ISDIR(owner->mode);
  const mode_t bits = access == Access::kRead ? (folder ? 5 : 4) : (folder ? 3 : 6);
  if (Permits(user, *owner, bits)) return std::nullopt;
  return as + (access == Access::kRead ? " may not read it " : " may not write it ") + Described(*owner) + remedy;
}

// Why the service, run as user, could not reach what it sees (sight) for access: the sandbox
// hiding it or leaving it read-only, or the permissions of the file and the folders above it as
// systemd leaves them at the start; nothing when it can, or when the user is made at each start
// (nothing) and its permissions are not judged.
std::optional<std::string> Refusal(const SandboxView& view, const ServiceUser* user, const SandboxView::Sight& sight,
                                   Access access, const OwnerLookup& owner_of) {
  if (sight.hidden_by) return Hides(*sight.hidden_by, access);
  if (access == Access::kWrite && sight.decides && sight.decides->kind == SandboxPlace::kReadOnly)
    return LeavesReadOnly(*sight.decides);
  if (!user) return std::nullopt;
  return PermissionRule(view, *user, sight.path, access, owner_of);
}

}  // namespace

std::optional<std::string> EmbeddedDatabaseFile(const std::string& firebird) {
  // Only a value starting with "/" is taken as a local file; "host:/db/x.fdb" gives nothing, and
  // no database path is then looked at.
  if (!firebird.starts_with('/')) return std::nullopt;
  return firebird;
}

std::vector<SandboxFinding> SandboxFindings(const SandboxView& view, const ServiceUser* user,
                                            const std::string& firebird, const std::string& settings_file,
                                            const OwnerLookup& owner_of) {
  std::vector<SandboxFinding> findings;
  for (const SandboxPlace& place : view.Places()) {
    if (place.required && !owner_of(place.source.empty() ? place.path : place.source))
      findings.push_back({place.named, "the unit's " + place.setting +
                                           " names nothing on this machine, so systemd cannot start the service; "
                                           "create it or mark the entry optional ('-')"});
  }
  if (const auto database = EmbeddedDatabaseFile(firebird)) {
    const SandboxView::Sight file = view.See(*database);
    const std::string folder = std::filesystem::path(file.path).parent_path().string();
    if (const auto refused = Refusal(view, user, file, Access::kWrite, owner_of)) {
      findings.push_back({file.path, *refused});
    } else if (const auto folder_refused = Refusal(view, user, view.See(folder), Access::kWrite, owner_of)) {
      findings.push_back({folder + " (the database's folder)", *folder_refused});
    }
  }
  const SandboxView::Sight settings = view.See(settings_file);
  if (const auto refused = Refusal(view, user, settings, Access::kRead, owner_of))
    findings.push_back({settings.path + " (the settings file)", *refused});
  return findings;
}

}  // namespace velquor
