#include "service/linux/check_environment.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "service/linux/systemd_unit.h"

namespace velquor {
namespace {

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

}  // namespace

std::optional<std::string> UseServiceClientEnvironment(const std::string& name, char* argv[]) {
  const std::string unit = UnitFolder() + "/" + UnitFileName(name);
  std::ifstream file(unit, std::ios::binary);
  if (!file) return std::nullopt;
  const std::map<std::string, std::string> service =
      ClientEnvironmentOfUnit(std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
  if (service == OwnValues()) {
    return "Oracle client found as the service finds it, with the values of " + unit + ": " + ValuesText(service);
  }
  // The loader reads LD_LIBRARY_PATH only when a program starts.
  for (const char* variable : kClientVariables) {
    const auto value = service.find(variable);
    if (value == service.end()) {
      unsetenv(variable);
    } else {
      setenv(variable, value->second.c_str(), 1);
    }
  }
  execv("/proc/self/exe", argv);
  return "Oracle client found as this shell finds it, NOT as the service does (" + unit + ": " + ValuesText(service) +
         "; could not run the check again with them: " + std::strerror(errno) + ")";
}

}  // namespace velquor
