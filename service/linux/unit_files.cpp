#include "service/linux/unit_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

namespace velquor {
namespace {

constexpr const char* kUnitFolder = "/etc/systemd/system";

std::vector<std::string> NamedFolders() {
  std::vector<std::string> folders;
  const char* named = std::getenv("VELQUOR_SYSTEMD_UNIT_DIR");
  std::istringstream list(named ? named : "");
  for (std::string folder; std::getline(list, folder, ':');)
    if (!folder.empty()) folders.push_back(folder);
  return folders;
}

// What systemd takes for no file at all: a file linked to /dev/null, or an empty one.
bool Masked(const struct stat& st) { return S_ISCHR(st.st_mode) || (S_ISREG(st.st_mode) && st.st_size == 0); }

// The drop-in folder with its links resolved, as systemd names it; nothing when there is none.
std::optional<std::string> DropInFolder(const std::string& path) {
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::canonical(path, error);
  if (error || !std::filesystem::is_directory(resolved, error)) return std::nullopt;
  return resolved.string();
}

}  // namespace

bool UnitFoldersNamed() { return !NamedFolders().empty(); }

std::string UnitFolder() {
  const std::vector<std::string> named = NamedFolders();
  return named.empty() ? kUnitFolder : named.front();
}

std::vector<std::string> UnitSearchPath() {
  std::vector<std::string> named = NamedFolders();
  if (!named.empty()) return named;
  return {"/etc/systemd/system.control",
          "/run/systemd/system.control",
          "/run/systemd/transient",
          "/run/systemd/generator.early",
          kUnitFolder,
          "/etc/systemd/system.attached",
          "/run/systemd/system",
          "/run/systemd/system.attached",
          "/run/systemd/generator",
          "/usr/local/lib/systemd/system",
          "/lib/systemd/system",
          "/usr/lib/systemd/system",
          "/run/systemd/generator.late"};
}

std::optional<UnitFiles> FindUnitFiles(const std::vector<std::string>& search_path, const std::string& unit_name) {
  UnitFiles files;
  for (const std::string& folder : search_path) {
    struct stat st {};
    if (stat((folder + "/" + unit_name).c_str(), &st) != 0) continue;
    if (Masked(st)) return std::nullopt;
    files.unit = folder + "/" + unit_name;
    break;
  }
  if (files.unit.empty()) return std::nullopt;

  // The unit's own drop-ins before those of every service: a name in the first wins.
  const std::string type_folder = unit_name.substr(unit_name.rfind('.') + 1) + ".d";
  std::map<std::string, std::optional<std::string>> by_name;  // a masked one holds its name, as nothing
  for (const std::string& subfolder : {unit_name + ".d", type_folder}) {
    for (const std::string& folder : search_path) {
      const std::optional<std::string> drop_ins = DropInFolder(folder + "/" + subfolder);
      if (!drop_ins) continue;
      std::error_code error;
      for (const auto& entry : std::filesystem::directory_iterator(*drop_ins, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with('.') || !name.ends_with(".conf") || by_name.contains(name)) continue;
        struct stat st {};
        if (stat(entry.path().c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISCHR(st.st_mode))) continue;
        by_name[name] = Masked(st) ? std::nullopt : std::optional(entry.path().string());
      }
    }
  }
  for (const auto& [name, path] : by_name)
    if (path) files.drop_ins.push_back(*path);
  return files;
}

std::optional<std::string> UnitBehind(const std::vector<std::string>& search_path, const std::string& folder,
                                      const std::string& unit_name) {
  const auto own = std::find(search_path.begin(), search_path.end(), folder);
  if (own == search_path.end()) return std::nullopt;
  for (auto behind = own + 1; behind != search_path.end(); ++behind) {
    const std::string unit = *behind + "/" + unit_name;
    struct stat st {};
    if (stat(unit.c_str(), &st) == 0) return unit;
  }
  return std::nullopt;
}

}  // namespace velquor
