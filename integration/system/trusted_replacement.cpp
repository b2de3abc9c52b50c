#include "integration/system/trusted_replacement.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "integration/system/file_trust.h"
#include "integration/system/io_failure.h"

namespace velquor {
namespace {

// The new file is always made afresh (whatever a crash left under its name goes first), so it is
// created the way every file beside the programs is: in the folder of the links' target, given
// to that folder's owner when root makes it, with exactly the mode asked for.
int CreateTemporary(const std::string& temporary, mode_t mode) {
  if (unlink(temporary.c_str()) != 0 && errno != ENOENT) ThrowIo(errno, temporary);
  FileDescriptor file(OpenTrustedFile(temporary, O_RDWR | O_CREAT, mode));
  if (file.get() < 0) ThrowIo(errno, temporary);
  if (fchmod(file.get(), mode) != 0) {
    const int err = errno;
    unlink(temporary.c_str());
    ThrowIo(err, temporary);
  }
  return file.Release();
}

}  // namespace

TrustedReplacement::TrustedReplacement(const std::string& path, mode_t mode)
    : target_(TrustedLinkTarget(path)), temporary_(target_ + ".tmp"), file_(CreateTemporary(temporary_, mode)) {}

TrustedReplacement::~TrustedReplacement() {
  if (!committed_) unlink(temporary_.c_str());
}

FileDescriptor TrustedReplacement::Commit() {
  if (fsync(file_.get()) != 0) ThrowIo(errno, temporary_);
  if (rename(temporary_.c_str(), target_.c_str()) != 0) ThrowIo(errno, target_);
  committed_ = true;
  if (!SyncFolderOf(target_)) ThrowIo(errno, target_);
  return std::move(file_);
}

}  // namespace velquor
