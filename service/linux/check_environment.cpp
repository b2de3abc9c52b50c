#include "service/linux/check_environment.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "integration/system/library_places.h"
#include "service/linux/installed_unit.h"
#include "service/linux/systemd_unit.h"

namespace velquor {
namespace {

// Drops empty values just as OwnValues does. If only one side did, a variable set to nothing would
// differ from an absent one on every run, and the program would start itself again without end.
std::map<std::string, std::string> ClientValues(const std::map<std::string, std::string>& environment) {
  std::map<std::string, std::string> values;
  for (const char* name : kClientVariables)
    if (const auto value = environment.find(name); value != environment.end() && !value->second.empty())
      values[name] = value->second;
  return values;
}

std::string ValuesText(const std::map<std::string, std::string>& values) {
  std::string text;
  for (const char* name : kClientVariables) {
    const auto value = values.find(name);
    text += (text.empty() ? "" : ", ") + std::string(name) + (value == values.end() ? " not set" : "=" + value->second);
  }
  return text;
}

std::map<std::string, std::string> OwnValues() {
  std::map<std::string, std::string> values;
  for (const char* name : kClientVariables)
    if (const char* value = std::getenv(name); value && *value) values[name] = value;
  return values;
}

// The unit's files as the check names them: the unit file, and its drop-ins when it has any.
std::string FilesText(const InstalledUnit& unit) {
  // One drop-in a gives "unit and its drop-in a"; two give "unit and its drop-ins a, b".
  std::string text = unit.files.unit;
  for (size_t i = 0; i < unit.files.drop_ins.size(); ++i)
    text += (i == 0 ? unit.files.drop_ins.size() == 1 ? " and its drop-in " : " and its drop-ins " : ", ") +
            unit.files.drop_ins[i];
  if (unit.changed_on_disk) text += " (as systemd read them before they changed: systemctl daemon-reload)";
  return text;
}

}  // namespace

std::optional<std::string> UseServiceClientEnvironment(const std::string& name, char* argv[]) {
  const std::optional<InstalledUnit> unit = FindInstalledUnit(UnitFileName(name));
  if (!unit) return std::nullopt;
  const std::map<std::string, std::string> service = ClientValues(unit->environment);
  if (service == OwnValues()) {
    return "Oracle and Firebird clients found as the service finds them, with the values of " + FilesText(*unit) + ": " +
           ValuesText(service);
  }
  for (const char* variable : kClientVariables) {
    const auto value = service.find(variable);
    if (value == service.end()) {
      unsetenv(variable);
    } else {
      setenv(variable, value->second.c_str(), 1);
    }
  }
  // The loader reads LD_LIBRARY_PATH only when a program starts, and takes from it every library
  // the program needs before any check of ours: root runs again with no folder another user
  // could change. The values stay set, so that the Oracle client's line refuses them too.
  const auto library_path = service.find("LD_LIBRARY_PATH");
  const std::string refusal = RootLibraryRefusal(library_path == service.end() ? "" : library_path->second, {});
  if (!refusal.empty()) {
    return "Oracle and Firebird clients NOT looked for as the service finds them (" + FilesText(*unit) + ": " + ValuesText(service) +
           "): " + refusal;
  }
  execv("/proc/self/exe", argv);
  return "Oracle and Firebird clients found as this shell finds them, NOT as the service does (" + FilesText(*unit) + ": " +
         ValuesText(service) + "; could not run the check again with them: " + std::strerror(errno) + ")";
}

}  // namespace velquor
