#include "service/linux/unit_sandbox.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>

#include "service/linux/unit_syntax.h"

namespace velquor {
namespace {

std::string Lower(std::string value) {
  std::transform(value.begin(), value.end(), value.begin(), [](unsigned char c) { return std::tolower(c); });
  return value;
}

// A ProtectSystem= or ProtectHome= value with systemd's spellings of a boolean made one.
std::string Level(const std::string& value) {
  const std::string lower = Lower(value);
  for (const char* yes : {"yes", "true", "on", "1"})
    if (lower == yes) return "yes";
  for (const char* no : {"", "no", "false", "off", "0"})
    if (lower == no) return "no";
  return lower;
}

bool Yes(const std::string& value) { return Level(value) == "yes"; }

// The service folders' settings, with the folder each names its folders under.
struct ServiceFolderSetting {
  const char* key;
  const char* under;
};
constexpr ServiceFolderSetting kServiceFolders[] = {{"StateDirectory", "/var/lib/"},
                                                    {"CacheDirectory", "/var/cache/"},
                                                    {"LogsDirectory", "/var/log/"},
                                                    {"RuntimeDirectory", "/run/"}};

// The unit's settings that give the service a file system this reading does not model.
constexpr const char* kUnmodelled[] = {"RootDirectory", "RootImage", "MountImages", "TemporaryFileSystem"};

bool IsServiceFolder(const std::string& key) {
  return std::any_of(std::begin(kServiceFolders), std::end(kServiceFolders),
                     [&](const ServiceFolderSetting& folder) { return key == folder.key; });
}

bool IsUnmodelled(const std::string& key) {
  return std::find(std::begin(kUnmodelled), std::end(kUnmodelled), key) != std::end(kUnmodelled);
}

// A bind as systemd writes it, in a unit file and in systemctl show: [-]source[:destination[:options]].
BoundPath Bound(const std::string& word, bool read_only) {
  BoundPath bound{word, "", read_only, word.starts_with('-')};
  if (bound.optional) bound.source.erase(0, 1);
  const size_t colon = bound.source.find(':');
  if (colon != std::string::npos) {
    bound.destination = bound.source.substr(colon + 1);
    bound.source.erase(colon);
    bound.destination.erase(std::min(bound.destination.find(':'), bound.destination.size()));
  }
  if (bound.destination.empty()) bound.destination = bound.source;
  return bound;
}

// The words of a value split at blanks alone, quotes kept: SupplementaryGroups= as systemd reads it.
std::vector<std::string> BlankWords(const std::string& value) {
  std::vector<std::string> words;
  std::istringstream in(value);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The bounding set as systemd builds it from its lines: all at first; a line replaces what is
// there when it is empty or all is there, else adds its names ('~': takes them out).
class BoundingSet {
 public:
  void Apply(const std::string& value) {
    const bool invert = value.starts_with('~');
    std::set<std::string> names;
    for (const std::string& word : SettingWords(invert ? value.substr(1) : value)) names.insert(Lower(word));
    if (names.empty() || (all_but_ && listed_.empty())) {
      all_but_ = invert;
      listed_ = names;
    } else if (invert == all_but_) {
      listed_.insert(names.begin(), names.end());
    } else {
      for (const std::string& name : names) listed_.erase(name);
    }
  }
  bool Holds(const std::string& name) const { return listed_.contains(name) != all_but_; }

 private:
  bool all_but_ = true;  // listed_ names what it lacks; otherwise what it holds
  std::set<std::string> listed_;
};

}  // namespace

ServiceSandbox SandboxOfUnitFiles(const std::vector<std::string>& texts, const std::string& unit_name) {
  ServiceSandbox sandbox;
  std::map<std::string, std::vector<std::string>> folders;     // by setting, the names of service folders
  std::map<std::string, std::vector<std::string>> unmodelled;  // by setting, the words given it
  BoundingSet bounding;
  for (const std::string& text : texts) {
    for (const auto& [key, value] : SectionSettings(text, "Service")) {
      const std::string resolved = ResolvedSpecifiers(value, unit_name);
      std::vector<std::string>* list = key == "ReadWritePaths"      ? &sandbox.read_write_paths
                                       : key == "InaccessiblePaths" ? &sandbox.inaccessible_paths
                                       : key == "ReadOnlyPaths"     ? &sandbox.read_only_paths
                                       : IsServiceFolder(key)       ? &folders[key]
                                       : IsUnmodelled(key)          ? &unmodelled[key]
                                                                    : nullptr;
      if (list) {
        // RootDirectory= and RootImage= hold one path; the others are lists.
        if (value.empty() || key.starts_with("Root")) list->clear();
        for (const std::string& word : SettingWords(value)) list->push_back(ResolvedSpecifiers(word, unit_name));
      } else if (key == "BindPaths" || key == "BindReadOnlyPaths") {
        // One list for both: an empty line of either empties it.
        if (value.empty()) sandbox.bound_paths.clear();
        for (const std::string& word : SettingWords(value))
          sandbox.bound_paths.push_back(Bound(ResolvedSpecifiers(word, unit_name), key == "BindReadOnlyPaths"));
      } else if (key == "SupplementaryGroups") {
        if (value.empty()) sandbox.supplementary_groups.clear();
        for (const std::string& word : BlankWords(resolved)) sandbox.supplementary_groups.push_back(word);
      } else if (key == "ProtectSystem") {
        sandbox.protect_system = Level(value);
      } else if (key == "ProtectHome") {
        sandbox.protect_home = Level(value);
      } else if (key == "User") {
        sandbox.user = resolved;
      } else if (key == "Group") {
        sandbox.group = resolved;
      } else if (key == "PrivateTmp") {
        sandbox.private_tmp = Yes(value);
      } else if (key == "DynamicUser") {
        sandbox.dynamic_user = Yes(value);
      } else if (key == "PrivateUsers") {
        sandbox.private_users = Yes(value);
      } else if (key == "CapabilityBoundingSet") {
        bounding.Apply(value);
      }
    }
  }
  for (const auto& [key, under] : kServiceFolders)
    for (const std::string& name : folders[key])
      sandbox.service_directories.push_back(under + name.substr(0, name.find(':')));
  for (const char* key : kUnmodelled) {
    std::string words;
    for (const std::string& word : unmodelled[key]) words += (words.empty() ? "" : " ") + word;
    if (!words.empty()) sandbox.unmodelled.push_back(std::string(key) + "=" + words);
  }
  sandbox.dac_override = bounding.Holds("cap_dac_override");
  sandbox.dac_read_search = bounding.Holds("cap_dac_read_search");
  if (sandbox.dynamic_user) {
    // What systemd adds to a unit with a user made at each start (as systemctl show gives it).
    if (sandbox.user.empty()) sandbox.user = unit_name.substr(0, unit_name.rfind('.'));
    if (sandbox.group.empty()) sandbox.group = sandbox.user;
    sandbox.private_tmp = true;
    sandbox.protect_system = "strict";
    if (sandbox.protect_home == "no") sandbox.protect_home = "read-only";
  }
  return sandbox;
}

ServiceSandbox SandboxOfShownProperties(const std::map<std::string, std::string>& properties) {
  const auto value = [&](const char* name) {
    const auto found = properties.find(name);
    return found == properties.end() ? std::string() : found->second;
  };
  ServiceSandbox sandbox;
  sandbox.read_write_paths = ShownWords(value("ReadWritePaths"));
  sandbox.inaccessible_paths = ShownWords(value("InaccessiblePaths"));
  sandbox.protect_system = Level(value("ProtectSystem"));
  sandbox.protect_home = Level(value("ProtectHome"));
  sandbox.user = value("User");
  sandbox.read_only_paths = ShownWords(value("ReadOnlyPaths"));
  for (const char* key : {"BindPaths", "BindReadOnlyPaths"})
    for (const std::string& word : ShownWords(value(key)))
      sandbox.bound_paths.push_back(Bound(word, key == std::string("BindReadOnlyPaths")));
  for (const auto& [key, under] : kServiceFolders)
    for (const std::string& name : ShownWords(value(key))) sandbox.service_directories.push_back(under + name);
  sandbox.private_tmp = Yes(value("PrivateTmp"));
  sandbox.group = value("Group");
  sandbox.supplementary_groups = ShownWords(value("SupplementaryGroups"));
  sandbox.dynamic_user = Yes(value("DynamicUser"));
  sandbox.private_users = Yes(value("PrivateUsers"));
  // systemctl shows the names the bounding set holds; without the property, it holds all.
  if (properties.contains("CapabilityBoundingSet")) {
    const std::vector<std::string> held = ShownWords(value("CapabilityBoundingSet"));
    const auto holds = [&](const char* name) { return std::find(held.begin(), held.end(), name) != held.end(); };
    sandbox.dac_override = holds("cap_dac_override");
    sandbox.dac_read_search = holds("cap_dac_read_search");
  }
  for (const char* key : kUnmodelled)
    if (!value(key).empty()) sandbox.unmodelled.push_back(std::string(key) + "=" + value(key));
  return sandbox;
}

}  // namespace velquor
