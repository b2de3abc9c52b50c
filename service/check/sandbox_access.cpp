/*
 * Works out from the unit's settings and the files' owners, without trying any access, whether the
 * service could reach its files, and words each refusal with its remedy. SandboxFindings puts each
 * path to SandboxRefusal, which applies the sandbox's rules first and the permission bits only
 * when those let the path through. An empty result from the rules means that nothing refuses, and
 * the first refusal found for a path is the one told. Owners come through owner_of, so the code
 * here does not touch the file system itself.
 */
#include "service/check/sandbox_access.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace velquor {
namespace {

// A place the sandbox treats on its own, and what it makes of what lies below it.
struct Place {
  enum Kind { kHidden, kReadOnly, kWritable };
  std::string path;
  Kind kind;
  // Empty for the writable places, as no message is ever built from them.
  std::string setting;  // the unit's setting that makes it so, as the operator reads it
};

// A list entry without the marks that only say when it counts ("-": optional, "+": under
// RootDirectory=).
std::string Unmarked(const std::string& entry) {
  // Skips a whole run of marks in either order: "-+/srv/a" becomes "/srv/a".
  const size_t first = entry.find_first_not_of("-+");
  return first == std::string::npos ? std::string() : entry.substr(first);
}

// Works on the text alone, so links are not followed. lexically_normal keeps a trailing slash,
// which would spoil the comparisons in Within, so it is cut off; a lone "/" stays.
std::string Normal(const std::string& path) {
  std::string normal = std::filesystem::path(path).lexically_normal().string();
  while (normal.size() > 1 && normal.ends_with('/')) normal.pop_back();
  return normal;
}

// Whether path is folder or lies below it.
bool Within(const std::string& path, const std::string& folder) {
  // The added slash keeps "/home2" from counting as below "/home". The root is a case of its own,
  // because "//" would match no normal path.
  return folder == "/" || path == folder || path.starts_with(folder + "/");
}

std::vector<Place> Places(const ServiceSandbox& unit) {
  std::vector<Place> places;
  const auto add = [&](std::initializer_list<const char*> paths, Place::Kind kind, const std::string& setting) {
    for (const char* path : paths) places.push_back({path, kind, setting});
  };
  const std::string system = "ProtectSystem=" + unit.protect_system;
  if (unit.protect_system == "strict") {
    add({"/"}, Place::kReadOnly, system);
    // strict leaves these three alone; as deeper places they win over "/" in SandboxRule.
    add({"/dev", "/proc", "/sys"}, Place::kWritable, "");
  } else if (unit.protect_system == "full") {
    add({"/usr", "/boot", "/efi", "/etc"}, Place::kReadOnly, system);
  } else if (unit.protect_system == "yes") {
    add({"/usr", "/boot", "/efi"}, Place::kReadOnly, system);
  }
  const std::string home = "ProtectHome=" + unit.protect_home;
  if (unit.protect_home == "yes" || unit.protect_home == "tmpfs") {
    add({"/home", "/root", "/run/user"}, Place::kHidden, home);
  } else if (unit.protect_home == "read-only") {
    add({"/home", "/root", "/run/user"}, Place::kReadOnly, home);
  }
  // The path is cleaned for comparing, while the setting keeps the entry as written, so that the
  // operator finds it in the unit.
  for (const std::string& entry : unit.inaccessible_paths)
    places.push_back({Normal(Unmarked(entry)), Place::kHidden, "InaccessiblePaths=" + entry});
  for (const std::string& entry : unit.read_write_paths)
    places.push_back({Normal(Unmarked(entry)), Place::kWritable, ""});
  return places;
}

std::optional<std::string> SandboxRule(const ServiceSandbox& unit, const std::string& path, Access access) {
  const std::vector<Place> places = Places(unit);
  // A hidden place hides all below it, whatever a deeper setting says.
  for (const Place& place : places) {
    if (place.kind != Place::kHidden || !Within(path, place.path)) continue;
    const std::string hides = "the unit's " + place.setting +
                              (place.setting == "ProtectHome=tmpfs" ? " hides it behind an empty folder" : " hides it");
    if (place.setting.starts_with("InaccessiblePaths=")) return hides + "; take " + place.path + " out of InaccessiblePaths=";
    return hides + "; set ProtectHome=read-only" +
           (access == Access::kWrite ? " and add its folder to ReadWritePaths=" : std::string());
  }
  // A read-only place does not stop reading, so once no place hides the path a read is settled.
  if (access == Access::kRead) return std::nullopt;
  // The deepest place decides; ReadWritePaths= wins over a protection of the same place.
  const Place* deepest = nullptr;
  // With strict and ReadWritePaths=/srv/db, writing /srv/db/x matches "/" and the longer
  // "/srv/db", which allows it; /srv/other matches only "/" and is refused.
  for (const Place& place : places) {
    if (place.kind == Place::kHidden || !Within(path, place.path)) continue;
    // Two places of equal length that both hold path are the same folder, so length is enough to
    // compare depth.
    if (!deepest || place.path.size() > deepest->path.size() ||
        (place.path.size() == deepest->path.size() && place.kind == Place::kWritable))
      deepest = &place;
  }
  if (!deepest || deepest->kind == Place::kWritable) return std::nullopt;
  return "the unit's " + deepest->setting + " leaves it read-only; add its folder to ReadWritePaths=";
}

// Whether user may do what bits ask (of 4 read, 2 write, 1 enter) to what owner describes: the
// owner's bits for its owner, the group's for a member, the others' for the rest.
bool Permits(const FileOwner& owner, const ServiceUser& user, mode_t bits) {
  // Just one class counts, as in Unix: an owner lacking a bit is not helped by the group's or the
  // others' bits. For a group member, mode 0640 shifted by 3 ends in 4, so asking 4 passes and
  // asking 6 fails.
  const int shift = owner.uid == user.uid                                                              ? 6
                    : std::find(user.groups.begin(), user.groups.end(), owner.gid) != user.groups.end() ? 3
                                                                                                        : 0;
  return ((owner.mode >> shift) & bits) == bits;
}

std::string Described(const FileOwner& owner) {
  char mode[8];
  // The mask drops the file type and keeps at most four octal digits: 0100640 prints as 0640.
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(owner.mode & 07777));
  return "(" + owner.names + ", mode " + mode + ")";
}

std::optional<std::string> PermissionRule(const ServiceUser& user, const std::string& path, Access access,
                                          const OwnerLookup& owner_of) {
  const std::string as = "the unit's User=" + user.name;
  const std::string remedy = "; give " + user.name + " the right (chown, chmod) or change User=";
  std::string above;
  // Goes down from the root, since every folder on the way must let the user enter: for
  // /srv/db/x.fdb, above is "/", then "/srv", then "/srv/db".
  for (const auto& part : std::filesystem::path(path).parent_path()) {
    above = Normal((std::filesystem::path(above.empty() ? "/" : above) / part).string());
    const std::optional<FileOwner> folder = owner_of(above);
    if (!folder) return std::nullopt;  // a missing folder is another line's business
    if (!Permits(*folder, user, 1)) return as + " may not enter " + above + " " + Described(*folder) + remedy;
  }
  const std::optional<FileOwner> owner = owner_of(path);
  if (!owner) return std::nullopt;
  const bool folder = S_ISDIR(owner->mode);
  // A folder needs the enter bit besides read (5) or write (3); writing a file asks for read and
  // write together (6).
  const mode_t bits = access == Access::kRead ? (folder ? 5 : 4) : (folder ? 3 : 6);
  if (Permits(*owner, user, bits)) return std::nullopt;
  return as + (access == Access::kRead ? " may not read it " : " may not write it ") + Described(*owner) + remedy;
}

}  // namespace

std::optional<std::string> SandboxRefusal(const ServiceSandbox& unit, const ServiceUser& user, const std::string& path,
                                          Access access, const OwnerLookup& owner_of) {
  const std::string normal = Normal(path);
  if (auto refused = SandboxRule(unit, normal, access)) return refused;
  // Root is past the permission bits only; the sandbox's rules above bind it too.
  if (user.uid == 0) return std::nullopt;
  return PermissionRule(user, normal, access, owner_of);
}

std::optional<std::string> EmbeddedDatabaseFile(const std::string& firebird) {
  // Only a value starting with "/" is taken as a local file; "host:/db/x.fdb" gives nothing, and
  // no database path is then looked at.
  if (!firebird.starts_with('/')) return std::nullopt;
  return firebird;
}

std::vector<SandboxFinding> SandboxFindings(const ServiceSandbox& unit, const ServiceUser& user,
                                            const std::string& firebird, const std::string& settings_file,
                                            const OwnerLookup& owner_of) {
  std::vector<SandboxFinding> findings;
  if (const auto database = EmbeddedDatabaseFile(firebird)) {
    const std::string folder = std::filesystem::path(*database).parent_path().string();
    if (const auto refused = SandboxRefusal(unit, user, *database, Access::kWrite, owner_of)) {
      // The folder is asked about only when the file itself passes, so one cause is not told
      // twice. A file that does not exist yet passes the permission bits, which leaves its folder
      // to decide.
      findings.push_back({*database, *refused});
    } else if (const auto folder_refused = SandboxRefusal(unit, user, folder, Access::kWrite, owner_of)) {
      findings.push_back({folder + " (the database's folder)", *folder_refused});
    }
  }
  if (const auto refused = SandboxRefusal(unit, user, settings_file, Access::kRead, owner_of))
    findings.push_back({settings_file + " (the settings file)", *refused});
  return findings;
}

}  // namespace velquor
