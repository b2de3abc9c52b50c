#include "tests/support/namespaced_server_launch.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "tests/support/namespaced_firebird_server.h"

namespace velquor::testing {
namespace {

using Unavailable = NamespacedFirebirdServer::Unavailable;

constexpr const char* kServer = "/usr/sbin/firebird";
constexpr const char* kAsFirebird = "setpriv --reuid=firebird --regid=firebird --init-groups ";
// Both inside the Firebird 4 root.
constexpr const char* kSecurity4 = "/var/lib/firebird/4.0/system/security4.fdb";
constexpr const char* kLogFolder4 = "/var/log/firebird";
// What scripts/firebird4-root.sh leaves in a root it has finished.
constexpr const char* kFinishedMark = "/.velquor-firebird4";

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

void GiveToFirebird(const std::string& path, const passwd& firebird) {
  if (chown(path.c_str(), firebird.pw_uid, firebird.pw_gid) != 0)
    throw std::runtime_error("cannot give " + path + " to the firebird user");
}

// A copy of the server's user database, which the server may write.
std::string CopyOf(const std::string& security, const std::string& copy, const passwd& firebird) {
  std::filesystem::copy_file(security, copy);
  GiveToFirebird(copy, firebird);
  return copy;
}

std::string FolderFor(const std::string& folder, const passwd& firebird) {
  std::filesystem::create_directory(folder);
  chmod(folder.c_str(), 0770);
  GiveToFirebird(folder, firebird);
  return folder;
}

NamespacedServerLaunch HostFirebird3(const ScratchFolder& scratch, const passwd& firebird) {
  const std::string security = "/var/lib/firebird/3.0/system/security3.fdb";
  if (!std::filesystem::exists(kServer) || !std::filesystem::exists(security))
    throw Unavailable("the Firebird server is not installed (scripts/install-deps.sh installs it)");
  const std::string copy = CopyOf(security, scratch.File("security3.fdb"), firebird);
  const std::string locks = FolderFor(scratch.File("locks"), firebird);
  // The server binds "localhost": named for ::1 too (as on a Debian machine as it comes), it would
  // listen on [::1]:3050 alone, out of reach of the namespace's IPv4 firewall rules.
  const std::string hosts = scratch.File("hosts");
  WriteFileBytes(hosts, "127.0.0.1\tlocalhost\n");
  return {"mount --bind " + Quoted(hosts) + " /etc/hosts && mount --bind " + Quoted(copy) + " " + security +
              " && exec env FIREBIRD_LOCK=" + Quoted(locks) + " " + kAsFirebird + kServer,
          ""};
}

// The root's server sees the root as its whole file system; its Firebird files belong to the
// host's firebird ids (the root's script gives them), so its databases do on the host too.
NamespacedServerLaunch RootFirebird4(const std::string& root, const ScratchFolder& scratch, const passwd& firebird) {
  if (root.empty())
    throw Unavailable("VELQUOR_FB4_ROOT is empty: make a Firebird 4 root with scripts/firebird4-root.sh and name it there");
  struct stat security {};
  if (!std::filesystem::exists(root + kFinishedMark) || stat((root + kSecurity4).c_str(), &security) != 0)
    throw Unavailable(root + " is not a finished Firebird 4 root: make it with scripts/firebird4-root.sh");
  if (security.st_uid != firebird.pw_uid || security.st_gid != firebird.pw_gid)
    throw Unavailable(root + " was made for other firebird ids than the host's: run scripts/firebird4-root.sh again");
  const char* databases_variable = std::getenv("VELQUOR_FB_DIR");
  if (!databases_variable || !*databases_variable)
    throw Unavailable("VELQUOR_FB_DIR is not set: the Firebird 4 server makes the tests' databases there");
  const std::string databases = databases_variable;

  const std::string copy = CopyOf(root + kSecurity4, scratch.File("security4.fdb"), firebird);
  const std::string logs = FolderFor(scratch.File("log"), firebird);
  const std::string in_root = Quoted(root) + "/";
  const std::string script =
      "mount -t proc proc " + in_root + "proc && mount --rbind /dev " + in_root + "dev" +
      // A /tmp of its own holds its lock folder, and the mount point of the databases' folder
      // when that lies under /tmp: nothing of a run stays in the root.
      " && mount -t tmpfs -o mode=1777 tmpfs " + in_root + "tmp && install -d -o firebird -g firebird -m 0770 " +
      in_root + "tmp/firebird" + " && mount --bind " + Quoted(copy) + " " + Quoted(root + kSecurity4) +
      " && mount --bind " + Quoted(logs) + " " + Quoted(root + kLogFolder4) +
      // The tests name their databases by their host paths.
      " && mkdir -p " + Quoted(root + databases) + " && mount --bind " + Quoted(databases) + " " +
      Quoted(root + databases) + " && exec chroot " + Quoted(root) +
      " env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 " + kAsFirebird + kServer;
  return {script, logs + "/firebird4.0.log"};
}

}  // namespace

NamespacedServerLaunch PrepareNamespacedServer(const ScratchFolder& scratch) {
  const passwd* firebird = getpwnam("firebird");
  if (!firebird) throw Unavailable("the firebird user is missing (scripts/install-deps.sh installs the server)");
  if (const char* root = std::getenv("VELQUOR_FB4_ROOT")) return RootFirebird4(root, scratch, *firebird);
  return HostFirebird3(scratch, *firebird);
}

}  // namespace velquor::testing
