#include "tests/support/firebird_client_root.h"

#include <filesystem>
#include <stdexcept>

namespace velquor::testing {
namespace {

namespace fs = std::filesystem;

// The Firebird folder of this machine's client library: of the versions installed, the newest,
// which is the one Debian's libfbclient2 belongs to.
fs::path MachinesFirebirdRoot() {
  fs::path newest;
  for (const fs::path lib : {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib"}) {
    std::error_code missing;
    for (const auto& entry : fs::directory_iterator(lib / "firebird", missing)) {
      if (fs::exists(entry.path() / "firebird.msg") && (newest.empty() || entry.path().filename() > newest.filename()))
        newest = entry.path();
    }
  }
  if (newest.empty()) throw std::runtime_error("no Firebird folder found under /usr/lib");
  return newest;
}

}  // namespace

std::string MakeFirebirdClientRoot(const ScratchFolder& scratch, bool with_engine,
                                   const std::string& added_configuration) {
  const fs::path machines = MachinesFirebirdRoot();
  const fs::path root = scratch.File("firebird");
  fs::create_directories(root);
  for (const auto& entry : fs::directory_iterator(machines)) {
    const std::string name = entry.path().filename();
    if (name != "firebird.conf" && name != "plugins.conf") fs::create_symlink(entry.path(), root / name);
  }
  WriteFileBytes(root / "firebird.conf", ReadFileBytes(machines / "firebird.conf") + "\n" + added_configuration + "\n");
  std::string plugins = ReadFileBytes(machines / "plugins.conf");
  if (!with_engine) {
    for (const char* engine : {"Engine12", "Engine13"})
      plugins += std::string("\nPlugin = ") + engine + " {\n\tModule = " + (root / "no-engine").string() + "\n}\n";
  }
  WriteFileBytes(root / "plugins.conf", plugins);
  return root;
}

}  // namespace velquor::testing
