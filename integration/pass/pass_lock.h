#pragma once

#include <optional>
#include <string>
#include <utility>

#include "integration/system/file_descriptor.h"

namespace velquor {

inline constexpr const char* kPassLockFileName = "Velquor.lock";

// One pass at a time per settings folder, across processes: an exclusive lock on the lock file
// in the folder of the settings file and the log. The service's tick and "Velquor /ONCE" hold
// it from their settings read until the pass has closed both databases. The lock goes with the
// object, and the kernel lets go of it when its holder ends, however it ends.
class PassLock {
 public:
  // Takes the lock without waiting, creating the lock file if needed (mode 0600); nothing when
  // another holder has it, in this process or another. folder ends with '/'. Throws IoError.
  static std::optional<PassLock> TryTake(const std::string& folder);

 private:
  explicit PassLock(FileDescriptor file) : file_(std::move(file)) {}
  FileDescriptor file_;
};

}  // namespace velquor
