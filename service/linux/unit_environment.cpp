#include "service/linux/unit_environment.h"

#include <cctype>

#include "service/linux/unit_syntax.h"

namespace velquor {
namespace {

// Adds an assignment to environment; one that is not NAME=value is ignored, as by systemd.
void Assign(const std::string& assignment, std::map<std::string, std::string>& environment) {
  const size_t equals = assignment.find('=');
  if (equals == std::string::npos || equals == 0 || std::isdigit(static_cast<unsigned char>(assignment[0]))) return;
  for (size_t i = 0; i < equals; ++i)
    if (!std::isalnum(static_cast<unsigned char>(assignment[i])) && assignment[i] != '_') return;
  environment[assignment.substr(0, equals)] = assignment.substr(equals + 1);
}

}  // namespace

std::map<std::string, std::string> EnvironmentOfUnitFiles(const std::vector<std::string>& texts,
                                                          const std::string& unit_name) {
  std::map<std::string, std::string> environment;
  for (const std::string& text : texts) {
    for (const auto& [key, value] : SectionSettings(text, "Service")) {
      if (key != "Environment") continue;
      if (value.empty()) environment.clear();
      for (const std::string& word : SettingWords(value)) Assign(ResolvedSpecifiers(word, unit_name), environment);
    }
  }
  return environment;
}

std::map<std::string, std::string> EnvironmentOfShownValue(const std::string& value) {
  std::map<std::string, std::string> environment;
  for (const std::string& word : ShownWords(value)) Assign(word, environment);
  return environment;
}

}  // namespace velquor
