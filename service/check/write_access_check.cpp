#include "service/check/write_access_check.h"

#include <unistd.h>

#include <utility>
#include <vector>

#include "integration/settings/settings.h"
#include "integration/system/file_trust.h"
#include "integration/system/loaded_library.h"
#include "integration/system/program_folder.h"

namespace velquor {
namespace {

constexpr const char* kItem = "write access";

}  // namespace

void CheckWriteAccess(const std::string& folder, CheckReport& report) {
  std::vector<std::pair<std::string, std::string>> places = {
      {"the program", ExecutablePath()}, {"its folder", folder}, {"the settings file", SettingsFilePath(folder)}};
  if (const auto client = LoadedLibraryPath("libclntsh"))
    places.emplace_back("the Oracle client's folder", client->substr(0, client->rfind('/') + 1));
  bool open = false;
  for (const auto& [what, path] : places) {
    const std::string writer = OtherWriter(path);
    if (writer.empty()) continue;
    report.Fail(kItem, path + " (" + what + "): " + writer + " can write it; make it writable by root alone");
    open = true;
  }
  if (!open) {
    const std::string users = geteuid() == 0 ? "root" : "root and " + UserName(geteuid());
    report.Ok(kItem, "the program, its folder, the settings file and the Oracle client's folder: " + users +
                         " alone can write them");
  }
}

}  // namespace velquor
