#include "integration/settings/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "integration/errors.h"
#include "integration/system/file_descriptor.h"
#include "integration/system/file_trust.h"
#include "integration/system/write_all.h"

namespace velquor {
namespace {

// The file the links of path lead to, path itself when it is no link: nothing for another user's
// link, or a dangling one (there is no file to write through to).
std::optional<std::string> WriteTarget(const std::string& path) {
  std::string target;
  try {
    target = TrustedLinkTarget(path);
  } catch (const IoError&) {
    return std::nullopt;
  }
  if (target != path && access(target.c_str(), F_OK) != 0) return std::nullopt;
  return target;
}

bool ReplaceByRename(const std::string& target, const struct stat* old, int fd,
                     const std::string& temp, const std::string& bytes) {
  FileDescriptor file(fd);
  bool ok = WriteAll(fd, bytes);
  if (old) {
    ok = ok && fchmod(fd, old->st_mode & 07777) == 0;
    // Keeping the owner only matters (and only works) when the writer may give files away.
    if (ok && (old->st_uid != geteuid() || old->st_gid != getegid()) && geteuid() == 0)
      ok = fchown(fd, old->st_uid, old->st_gid) == 0;
  } else {
    ok = ok && fchmod(fd, 0600) == 0;  // the file holds a password
  }
  ok = fsync(fd) == 0 && ok;
  ok = file.Close() && ok;
  ok = ok && rename(temp.c_str(), target.c_str()) == 0 && SyncFolderOf(target);
  if (!ok) unlink(temp.c_str());
  return ok;
}

bool RewriteInPlace(const std::string& target, const std::string& bytes) {
  FileDescriptor file(open(target.c_str(), O_WRONLY | O_CLOEXEC));
  if (file.get() < 0) return false;
  const auto size = static_cast<off_t>(bytes.size());
  // Allocates only what the file lacks, so the old bytes stay as they are until the writes.
  if (size > 0 && posix_fallocate(file.get(), 0, size) != 0) return false;
  bool ok = WriteAll(file.get(), bytes) && ftruncate(file.get(), size) == 0;
  ok = fsync(file.get()) == 0 && ok;
  return file.Close() && ok;
}

}  // namespace

void ReplaceFileContent(const std::string& path, const std::string& bytes) {
  const Error failure("Unable to write to " + path);
  const std::optional<std::string> resolved = WriteTarget(path);
  if (!resolved) throw failure;
  const std::string& target = *resolved;
  struct stat old {};
  const bool exists = stat(target.c_str(), &old) == 0;
  // A file without write permission is read-only for every account, root included: an
  // administrator protects the settings by taking the permission away.
  if (exists && ((old.st_mode & 0222) == 0 || faccessat(AT_FDCWD, target.c_str(), W_OK,
                                                         AT_EACCESS) != 0))
    throw failure;
  std::string temp = target + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    const bool folder_refuses = errno == EACCES || errno == EPERM;
    if (exists && folder_refuses && RewriteInPlace(target, bytes)) return;
    throw failure;
  }
  if (!ReplaceByRename(target, exists ? &old : nullptr, fd, temp, bytes)) throw failure;
}

}  // namespace velquor
