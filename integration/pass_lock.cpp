#include "integration/pass_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "integration/io_failure.h"

namespace velquor {

std::optional<PassLock> PassLock::TryTake(const std::string& folder) {
  const std::string path = folder + kPassLockFileName;
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) ThrowIo(errno);
  // flock, not fcntl: its locks belong to the open file, so that two takers in one process
  // exclude each other as well.
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return PassLock(fd);
  const int err = errno;
  close(fd);
  if (err == EWOULDBLOCK) return std::nullopt;
  ThrowIo(err);
}

PassLock::PassLock(PassLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

PassLock::~PassLock() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace velquor
