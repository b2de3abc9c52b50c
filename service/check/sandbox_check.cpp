#include "service/check/sandbox_check.h"

#include <sys/stat.h>

#include <exception>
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

std::optional<FileOwner> OwnerOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileOwner{st.st_uid, st.st_gid, st.st_mode, UserName(st.st_uid) + ":" + GroupName(st.st_gid)};
}

std::optional<std::string> LinkOf(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) return std::nullopt;
  const std::filesystem::path target = std::filesystem::read_symlink(path, error);
  if (error) return std::nullopt;
  return target.string();
}

std::string Listed(const std::vector<std::string>& settings) {
  std::string listed;
  for (const std::string& setting : settings) listed += (listed.empty() ? "" : ", ") + setting;
  return listed;
}

}  // namespace

void CheckServiceSandbox(const CamposConfiguracao& settings, const std::string& folder, CheckReport& report) {
  const std::optional<InstalledUnit> unit = FindInstalledUnit(UnitFileName(kServiceName));
  if (!unit) return;
  const ServiceSandbox& sandbox = unit->sandbox;
  if (!sandbox.unmodelled.empty()) {
    report.Warn(kItem, "the unit's " + Listed(sandbox.unmodelled) +
                           " gives the service a file system this check does not model: what it may reach, not judged");
    return;
  }
  const std::string edit = " (systemctl edit " + std::string(kServiceName) + ")";
  std::optional<ServiceUser> user;
  try {
    if (!sandbox.dynamic_user) user = ServiceUserOf(sandbox, MachineAccounts());
  } catch (const std::exception& e) {
    report.Fail(kItem, e.what() + edit);
    return;
  }
  const SandboxView view(sandbox, LinkOf);
  const std::vector<SandboxFinding> findings =
      SandboxFindings(view, user ? &*user : nullptr, settings.CAMINHO_FIREBIRD, SettingsFilePath(folder), OwnerOf);
  for (const SandboxFinding& finding : findings) report.Fail(kItem, finding.path + ": " + finding.reason + edit);
  if (!findings.empty()) return;
  const std::optional<std::string> database = EmbeddedDatabaseFile(settings.CAMINHO_FIREBIRD);
  const std::string reach = (database ? "write " + view.See(*database).path + " and its folder, and " : "") +
                            std::string("read ") + view.See(SettingsFilePath(folder)).path;
  if (!user) {
    report.Warn(kItem, "the unit's DynamicUser=yes makes the service's user at each start: whether it may " + reach +
                           " is not judged");
  } else {
    report.Ok(kItem, "the unit lets User=" + user->name + " " + reach +
                         (database ? "" : " (the database is its server's to write)"));
  }
}

}  // namespace velquor
