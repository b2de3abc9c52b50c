#include "integration/system/file_trust.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "integration/system/file_descriptor.h"
#include "integration/system/io_failure.h"

namespace velquor {
namespace {

constexpr int kMaxLinks = 8;

// Gives a file root just created to the owner of its folder, when that is not root.
bool GiveToFolderOwner(int fd, const std::string& path) {
  if (geteuid() != 0) return true;
  struct stat folder {};
  if (stat(FolderOf(path).c_str(), &folder) != 0) return false;
  return folder.st_uid == 0 || fchown(fd, folder.st_uid, folder.st_gid) == 0;
}

struct LinkWalk {
  std::string target;                       // where the trusted links lead
  std::optional<uid_t> foreign_link_owner;  // the owner of a link met there that is not trusted
  int error = 0;                            // errno of a link that could not be followed
};

LinkWalk FollowTrustedLinks(const std::string& path) {
  LinkWalk walk{path, std::nullopt};
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat st {};
    if (lstat(walk.target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return walk;
    if (!TrustedOwner(st.st_uid)) {
      walk.foreign_link_owner = st.st_uid;
      return walk;
    }
    const std::optional<std::string> target = ReadLink(walk.target);
    if (!target) {
      walk.error = errno;
      return walk;
    }
    walk.target = *target;
  }
  walk.error = ELOOP;
  return walk;
}

}  // namespace

std::optional<std::string> ReadLink(const std::string& path) {
  std::vector<char> buffer(4096);
  const ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
  if (n < 0) return std::nullopt;
  if (static_cast<size_t>(n) == buffer.size()) {
    errno = ENAMETOOLONG;
    return std::nullopt;
  }
  const std::string target(buffer.data(), static_cast<size_t>(n));
  return target.starts_with('/') ? target : FolderOf(path) + "/" + target;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

bool SyncFolderOf(const std::string& path) {
  FileDescriptor folder(open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return folder.get() >= 0 && fsync(folder.get()) == 0;
}

std::string UserName(uid_t uid) {
  const passwd* user = getpwuid(uid);
  return user ? user->pw_name : std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  const group* entry = getgrgid(gid);
  return entry ? entry->gr_name : std::to_string(gid);
}

bool TrustedOwner(uid_t uid) { return uid == 0 || uid == geteuid(); }

bool WritableByOthers(const struct stat& st) {
  const bool group_writes = (st.st_mode & S_IWGRP) != 0 && st.st_gid != 0 && st.st_gid != getegid();
  return !TrustedOwner(st.st_uid) || group_writes || (st.st_mode & S_IWOTH) != 0;
}

std::string OtherWriter(const std::string& path) {
  const LinkWalk walk = FollowTrustedLinks(path);
  if (walk.foreign_link_owner) return "a link of user " + UserName(*walk.foreign_link_owner);
  struct stat st {};
  if (lstat(walk.target.c_str(), &st) != 0) return "";
  if (!TrustedOwner(st.st_uid)) return "user " + UserName(st.st_uid);
  if (st.st_mode & S_IWOTH) return "every user";
  return WritableByOthers(st) ? "group " + GroupName(st.st_gid) : "";
}

std::string TrustedLinkTarget(const std::string& path) {
  const LinkWalk walk = FollowTrustedLinks(path);
  if (walk.foreign_link_owner) ThrowIo(EACCES, path);
  if (walk.error) ThrowIo(walk.error, path);
  return walk.target;
}

int OpenTrustedFile(const std::string& path, int flags, mode_t mode) {
  const LinkWalk walk = FollowTrustedLinks(path);
  if (walk.foreign_link_owner || walk.error) {
    errno = walk.error ? walk.error : EACCES;
    return -1;
  }
  // O_NOFOLLOW: a link put in the file's place meanwhile is refused, not followed. O_NONBLOCK: a
  // planted pipe does not hold the open up before it is refused.
  const int open_flags = (flags & ~O_CREAT) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int fd = open(walk.target.c_str(), open_flags);
  bool created = false;
  if (fd < 0 && errno == ENOENT && (flags & O_CREAT)) {
    fd = open(walk.target.c_str(), open_flags | O_CREAT | O_EXCL, mode);
    created = fd >= 0;
    if (fd < 0 && errno == EEXIST) fd = open(walk.target.c_str(), open_flags);  // another opener's, just made
  }
  if (fd < 0) {
    if (errno == ELOOP) errno = EACCES;
    return -1;
  }
  FileDescriptor file(fd);
  struct stat st {};
  if (fstat(fd, &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    errno = EACCES;
    return -1;
  }
  if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) return -1;
  if (created && (!GiveToFolderOwner(fd, walk.target) || !SyncFolderOf(walk.target))) return -1;
  return file.Release();
}

}  // namespace velquor
