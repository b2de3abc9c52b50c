/*
 * Tries for the lock once and never waits; an existing file keeps its content.
 */
#include "integration/system/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "integration/system/io_failure.h"

namespace velquor {

std::optional<FileDescriptor> TryLockFile(const std::string& path) {
  FileDescriptor file(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (file.get() < 0) ThrowIo(errno, path);
  // Returning moves the descriptor out, so the destructor here closes nothing and the lock stays
  // held.
  if (flock(file.get(), LOCK_EX | LOCK_NB) == 0) return file;
  if (errno == EWOULDBLOCK) return std::nullopt;
  ThrowIo(errno, path);
}

}  // namespace velquor
