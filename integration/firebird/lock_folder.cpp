#include "integration/firebird/lock_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "integration/errors.h"

namespace velquor::firebird {
namespace {

constexpr mode_t kOthersWrite = S_IWGRP | S_IWOTH;

bool OwnPrivateFolder(const std::string& path, uid_t uid) {
  struct stat seen{};
  return lstat(path.c_str(), &seen) == 0 && S_ISDIR(seen.st_mode) && seen.st_uid == uid &&
         (seen.st_mode & kOthersWrite) == 0;
}

// A folder the process may make its own in, where nothing of uid's can be renamed or removed by
// another user.
bool SafeBase(const std::string& path, uid_t uid) {
  struct stat seen{};
  return path.starts_with('/') && faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0 &&
         lstat(path.c_str(), &seen) == 0 && S_ISDIR(seen.st_mode) && (seen.st_uid == 0 || seen.st_uid == uid) &&
         ((seen.st_mode & kOthersWrite) == 0 || (seen.st_mode & S_ISVTX));
}

}  // namespace

std::string PrivateLockFolder(const std::string& base, uid_t uid) {
  const std::string folder = base + "/velquor-firebird-" + std::to_string(uid);
  if ((mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) && OwnPrivateFolder(folder, uid)) return folder;
  std::vector<char> fresh(folder.begin(), folder.end());
  for (const char c : std::string("-XXXXXX")) fresh.push_back(c);
  fresh.push_back('\0');
  if (!mkdtemp(fresh.data())) {
    throw FirebirdError(0, "No lock folder for the Firebird embedded engine could be made in " + base + ": " +
                               std::strerror(errno));
  }
  return fresh.data();
}

void UsePrivateLockFolder() {
  const char* named = std::getenv("FIREBIRD_LOCK");
  if (named && *named) return;
  const uid_t uid = geteuid();
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const char* temporary = std::getenv("TMPDIR");
  std::string base = uid == 0 ? "/run" : "/tmp";
  if (runtime && SafeBase(runtime, uid)) {
    base = runtime;
  } else if (uid != 0 && temporary && SafeBase(temporary, uid)) {
    base = temporary;
  }
  setenv("FIREBIRD_LOCK", PrivateLockFolder(base, uid).c_str(), 1);
}

}  // namespace velquor::firebird
