#include "integration/system/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "integration/system/file_trust.h"
#include "integration/system/io_failure.h"

namespace velquor {

std::optional<FileDescriptor> TryLockFile(const std::string& path) {
  FileDescriptor file(OpenTrustedFile(path, O_RDWR | O_CREAT, 0600));
  if (file.get() < 0) ThrowIo(errno, path);
  if (flock(file.get(), LOCK_EX | LOCK_NB) == 0) return file;
  if (errno == EWOULDBLOCK) return std::nullopt;
  ThrowIo(errno, path);
}

}  // namespace velquor
