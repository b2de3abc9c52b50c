#include "service/linux/unit_sandbox.h"

#include <algorithm>
#include <cctype>

#include "service/linux/unit_syntax.h"

namespace velquor {
namespace {

// A ProtectSystem= or ProtectHome= value with systemd's spellings of a boolean made one.
std::string Level(std::string value) {
  std::transform(value.begin(), value.end(), value.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* yes : {"yes", "true", "on", "1"})
    if (value == yes) return "yes";
  for (const char* no : {"", "no", "false", "off", "0"})
    if (value == no) return "no";
  return value;
}

}  // namespace

ServiceSandbox SandboxOfUnitFiles(const std::vector<std::string>& texts, const std::string& unit_name) {
  ServiceSandbox sandbox;
  for (const std::string& text : texts) {
    for (const auto& [key, value] : SectionSettings(text, "Service")) {
      std::vector<std::string>* list = key == "ReadWritePaths"      ? &sandbox.read_write_paths
                                       : key == "InaccessiblePaths" ? &sandbox.inaccessible_paths
                                                                    : nullptr;
      if (list) {
        if (value.empty()) list->clear();
        for (const std::string& word : SettingWords(value)) list->push_back(ResolvedSpecifiers(word, unit_name));
      } else if (key == "ProtectSystem") {
        sandbox.protect_system = Level(value);
      } else if (key == "ProtectHome") {
        sandbox.protect_home = Level(value);
      } else if (key == "User") {
        sandbox.user = ResolvedSpecifiers(value, unit_name);
      }
    }
  }
  return sandbox;
}

ServiceSandbox SandboxOfShownProperties(const std::map<std::string, std::string>& properties) {
  const auto value = [&](const char* name) {
    const auto found = properties.find(name);
    return found == properties.end() ? std::string() : found->second;
  };
  return {ShownWords(value("ReadWritePaths")), ShownWords(value("InaccessiblePaths")), Level(value("ProtectSystem")),
          Level(value("ProtectHome")), value("User")};
}

}  // namespace velquor
