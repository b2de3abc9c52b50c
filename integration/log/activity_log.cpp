#include "integration/log/activity_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "integration/system/file_descriptor.h"
#include "integration/system/io_failure.h"
#include "integration/system/write_all.h"
#include "integration/text_encoding.h"

namespace velquor {
namespace {

constexpr off_t kBlock = kLogBlockBytes;
constexpr off_t kMaxBlocks = kLogMaxBlocks;

int OpenLocked(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) ThrowIo(errno);
  // Shared for reading, refused to a second writer: the advisory lock plays that part.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    ThrowIo(err);
  }
  return fd;
}

// Cuts the file before the first end-of-file mark within its last 128 bytes.
void CutAtEofMark(int fd) {
  const off_t size = lseek(fd, 0, SEEK_END);
  if (size < 0) ThrowIo(errno);
  const off_t start = size > kBlock ? size - kBlock : 0;
  char tail[kBlock];
  const ssize_t n = pread(fd, tail, static_cast<size_t>(size - start), start);
  if (n < 0) ThrowIo(errno);
  for (ssize_t i = 0; i < n; ++i) {
    if (tail[i] == 0x1A) {
      if (ftruncate(fd, start + i) != 0) ThrowIo(errno);
      return;
    }
  }
}

// Whether the log exists; throws when it is read-only.
bool ExistsWritable(const std::string& path) {
  struct stat st {};
  const bool exists = stat(path.c_str(), &st) == 0;
  // A file without any write permission is read-only, also for root: taking the permission
  // away is how an administrator keeps the log as it is.
  if (exists && (st.st_mode & 0222) == 0) ThrowIo(EACCES);
  return exists;
}

}  // namespace

void CheckLogWritable(const std::string& path) {
  if (ExistsWritable(path)) {
    FileDescriptor file(OpenLocked(path, O_RDWR));
    if (!file.Close()) ThrowIo(errno);
    return;
  }
  const std::string folder = path.substr(0, path.rfind('/') + 1);
  if (access(folder.empty() ? "." : folder.c_str(), W_OK) != 0) ThrowIo(errno);
}

void AppendLogLine(const std::string& path, std::string_view text) {
  const bool exists = ExistsWritable(path);

  FileDescriptor file(OpenLocked(path, exists ? O_RDWR : (O_RDWR | O_CREAT | O_TRUNC)));
  if (exists) {
    CutAtEofMark(file.get());
    const off_t size = lseek(file.get(), 0, SEEK_END);
    if (size < 0) ThrowIo(errno);
    if (size / kBlock > kMaxBlocks && ftruncate(file.get(), 0) != 0) ThrowIo(errno);
  }
  if (lseek(file.get(), 0, SEEK_END) < 0) ThrowIo(errno);
  if (!WriteAll(file.get(), Utf8ToWindows1252(text) + "\r\n")) ThrowIo(errno);
  if (!file.Close()) ThrowIo(errno);
}

}  // namespace velquor
