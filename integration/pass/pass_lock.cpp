#include "integration/pass/pass_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <utility>

#include "integration/system/file_trust.h"
#include "integration/system/io_failure.h"

namespace velquor {

std::optional<PassLock> PassLock::TryTake(const std::string& folder) {
  const std::string path = folder + kPassLockFileName;
  FileDescriptor file(OpenTrustedFile(path, O_RDWR | O_CREAT, 0600));
  // flock, not fcntl: its locks belong to the open file, so that two takers in one process
  // exclude each other as well.
  if (flock(file.get(), LOCK_EX | LOCK_NB) == 0) return PassLock(std::move(file));
  if (errno == EWOULDBLOCK) return std::nullopt;
  ThrowIo(errno);
}

}  // namespace velquor
