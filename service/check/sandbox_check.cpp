#include "service/check/sandbox_check.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <optional>

#include "integration/system/file_trust.h"
#include "service/check/sandbox_access.h"
#include "service/linux/installed_unit.h"
#include "service/linux/systemd_unit.h"
#include "service/service_names.h"

namespace velquor {
namespace {

constexpr const char* kItem = "service sandbox";

// The user a unit's User= names, as systemd finds it (root for none); nothing when the machine
// has no such user.
std::optional<ServiceUser> UserOfUnit(const std::string& name) {
  if (name.empty()) return ServiceUser{"root", 0, {0}};
  uid_t uid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), uid);
  const bool number = error == std::errc() && end == name.data() + name.size();
  const passwd* entry = number ? getpwuid(uid) : getpwnam(name.c_str());
  if (!entry) return std::nullopt;
  ServiceUser user{name, entry->pw_uid, {}};
  int count = 0;
  getgrouplist(entry->pw_name, entry->pw_gid, nullptr, &count);
  user.groups.resize(static_cast<size_t>(count));
  getgrouplist(entry->pw_name, entry->pw_gid, user.groups.data(), &count);
  user.groups.resize(static_cast<size_t>(std::max(count, 0)));
  return user;
}

std::optional<FileOwner> OwnerOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileOwner{st.st_uid, st.st_gid, st.st_mode, UserName(st.st_uid) + ":" + GroupName(st.st_gid)};
}

// path behind its links and with its "..", as the sandbox's mounts see it.
std::string Resolved(const std::string& path) {
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
  return error ? path : resolved.string();
}

}  // namespace

void CheckServiceSandbox(const CamposConfiguracao& settings, const std::string& folder, CheckReport& report) {
  const std::optional<InstalledUnit> unit = FindInstalledUnit(UnitFileName(kServiceName));
  if (!unit) return;
  const std::string edit = " (systemctl edit " + std::string(kServiceName) + ")";
  const std::optional<ServiceUser> user = UserOfUnit(unit->sandbox.user);
  if (!user) {
    report.Fail(kItem, "the unit's User=" + unit->sandbox.user +
                           " is no user of this machine, so systemd cannot start the service; create it or change User=" +
                           edit);
    return;
  }
  const std::optional<std::string> database = EmbeddedDatabaseFile(settings.CAMINHO_FIREBIRD);
  const std::string firebird = database ? Resolved(*database) : settings.CAMINHO_FIREBIRD;
  const std::string settings_file = Resolved(SettingsFilePath(folder));
  const std::vector<SandboxFinding> findings = SandboxFindings(unit->sandbox, *user, firebird, settings_file, OwnerOf);
  for (const SandboxFinding& finding : findings) report.Fail(kItem, finding.path + ": " + finding.reason + edit);
  if (!findings.empty()) return;
  report.Ok(kItem, "the unit lets User=" + user->name + (database ? " write " + firebird + " and its folder, and" : "") +
                       " read " + settings_file + (database ? "" : " (the database is its server's to write)"));
}

}  // namespace velquor
