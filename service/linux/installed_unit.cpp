/*
 * Finds out what an installed unit sets, by one of two routes that fill the same structure. The
 * preferred one asks systemctl for the unit's properties and parses its answer; the other reads
 * the unit file and its drop-ins directly, and serves when systemd does not run or gives no usable
 * answer.
 */
#include "service/linux/installed_unit.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "service/linux/systemctl.h"
#include "service/linux/unit_environment.h"
#include "service/linux/unit_syntax.h"

namespace velquor {
namespace {

// A file that cannot be opened yields an empty text, not an error.
std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::optional<InstalledUnit> UnitOfFiles(const std::string& unit_name) {
  std::optional<UnitFiles> files = FindUnitFiles(UnitSearchPath(), unit_name);
  if (!files) return std::nullopt;
  // The unit file's text comes first and the drop-ins follow in the order found.
  std::vector<std::string> texts{FileText(files->unit)};
  for (const std::string& drop_in : files->drop_ins) texts.push_back(FileText(drop_in));
  // The files were read just now, so they cannot differ from a state loaded earlier: hence the
  // false.
  return InstalledUnit{std::move(*files), EnvironmentOfUnitFiles(texts, unit_name), false,
                       SandboxOfUnitFiles(texts, unit_name)};
}

}  // namespace

std::optional<InstalledUnit> UnitOfShownProperties(const std::string& shown) {
  std::map<std::string, std::string> properties;
  std::istringstream lines(shown);
  for (std::string line; std::getline(lines, line);) {
    // Splits at the first equals sign only, since values hold more of them:
    // "Environment=ORACLE_HOME=/opt/ora" gives the key Environment and the value
    // "ORACLE_HOME=/opt/ora".
    const size_t equals = line.find('=');
    if (equals != std::string::npos) properties[line.substr(0, equals)] = line.substr(equals + 1);
  }
  // Indexing the map yields an empty string for a property that was not shown, so a missing
  // LoadState counts as not loaded.
  if (properties["LoadState"] != "loaded" || properties["FragmentPath"].empty()) return std::nullopt;
  return InstalledUnit{{properties["FragmentPath"], SettingWords(properties["DropInPaths"])},
                       EnvironmentOfShownValue(properties["Environment"]),
                       properties["NeedDaemonReload"] == "yes", SandboxOfShownProperties(properties)};
}

std::optional<InstalledUnit> FindInstalledUnit(const std::string& unit_name) {
  if (UnitFoldersNamed() || !SystemdRuns()) return UnitOfFiles(unit_name);
  std::vector<std::string> args{"show"};
  for (const char* property : {"LoadState", "FragmentPath", "DropInPaths", "Environment", "NeedDaemonReload"})
    args.insert(args.end(), {"-p", property});
  for (const char* property : kSandboxProperties) args.insert(args.end(), {"-p", property});
  args.push_back(unit_name);
  const std::optional<SystemctlAnswer> answer = RunSystemctl(args, false);
  // Without an answer (no systemctl, no way to the manager): the files, which systemd has read. A
  // unit systemd did not find at its last reload it loads from the files when it is started.
  if (!answer || answer->exit_code != 0 || answer->out.find("LoadState=") == std::string::npos ||
      answer->out.find("LoadState=not-found\n") != std::string::npos)
    return UnitOfFiles(unit_name);
  // A unit in another load state, such as masked, ends as nothing here and is not looked up in the
  // files.
  return UnitOfShownProperties(answer->out);
}

}  // namespace velquor
