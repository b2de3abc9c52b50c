#include "integration/log/activity_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "integration/system/file_descriptor.h"
#include "integration/system/file_lock.h"
#include "integration/system/file_trust.h"
#include "integration/system/io_failure.h"
#include "integration/system/write_all.h"
#include "integration/text_encoding.h"
#include "integration/time_limits.h"

namespace velquor {
namespace {

constexpr off_t kBlock = kLogBlockBytes;
constexpr off_t kMaxBlocks = kLogMaxBlocks;

// Created without access for others, who have no business reading the pass's steps.
constexpr mode_t kLogMode = 0640;

// One writer at a time among the programs of this folder, waiting for the others' lines. The
// lock lies on a file of its own that only this user may open: anyone may lock the log itself.
FileDescriptor TakeWriteLock(const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + kMostWaitForLogWriter;
  for (;;) {
    if (std::optional<FileDescriptor> lock = TryLockFile(path + kLogLockSuffix)) return std::move(*lock);
    if (std::chrono::steady_clock::now() > deadline) ThrowIo(EWOULDBLOCK, path + kLogLockSuffix);
    std::this_thread::sleep_for(kLogWriterPoll);
  }
}

int OpenLog(const std::string& path, int flags) {
  const int fd = OpenTrustedFile(path, flags, kLogMode);
  if (fd < 0) ThrowIo(errno, path);
  return fd;
}

// Cuts the file before the first end-of-file mark within its last 128 bytes.
void CutAtEofMark(int fd, const std::string& path) {
  const off_t size = lseek(fd, 0, SEEK_END);
  if (size < 0) ThrowIo(errno, path);
  const off_t start = size > kBlock ? size - kBlock : 0;
  char tail[kBlock];
  const ssize_t n = pread(fd, tail, static_cast<size_t>(size - start), start);
  if (n < 0) ThrowIo(errno, path);
  for (ssize_t i = 0; i < n; ++i) {
    if (tail[i] == 0x1A) {
      if (ftruncate(fd, start + i) != 0) ThrowIo(errno, path);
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
  if (exists && (st.st_mode & 0222) == 0) ThrowIo(EACCES, path);
  return exists;
}

}  // namespace

void CheckLogWritable(const std::string& path) {
  // Permissions only: opening or locking a file here could hold up a pass's line.
  ExistsWritable(path);
  for (const std::string& name : {path, path + kLogLockSuffix}) {
    // The writer opens either file for reading and writing, or creates it in the folder, through
    // root's or this user's links alone.
    const std::string file = TrustedLinkTarget(name);
    const std::string folder = file.substr(0, file.rfind('/') + 1);
    const char* folder_path = folder.empty() ? "." : folder.c_str();
    const bool exists = access(file.c_str(), F_OK) == 0;
    const char* needed = exists ? file.c_str() : folder_path;
    if (access(needed, exists ? R_OK | W_OK : W_OK | X_OK) != 0) ThrowIo(errno, needed);
  }
}

void AppendLogLine(const std::string& path, std::string_view text) {
  const FileDescriptor lock = TakeWriteLock(path);  // before looking: another writer may create the log
  const bool exists = ExistsWritable(path);
  FileDescriptor file(OpenLog(path, exists ? O_RDWR : (O_RDWR | O_CREAT | O_TRUNC)));
  if (exists) {
    CutAtEofMark(file.get(), path);
    const off_t size = lseek(file.get(), 0, SEEK_END);
    if (size < 0) ThrowIo(errno, path);
    if (size / kBlock > kMaxBlocks && ftruncate(file.get(), 0) != 0) ThrowIo(errno, path);
  }
  if (lseek(file.get(), 0, SEEK_END) < 0) ThrowIo(errno, path);
  if (!WriteAll(file.get(), Utf8ToWindows1252(text) + "\r\n")) ThrowIo(errno, path);
  if (!file.Close()) ThrowIo(errno, path);
}

}  // namespace velquor
