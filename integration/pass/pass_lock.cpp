/*
 * Takes the pass lock by locking a file in the folder and keeping its descriptor inside the
 * returned object.
 */
#include "integration/pass/pass_lock.h"

#include <utility>

#include "integration/system/file_lock.h"

namespace velquor {

std::optional<PassLock> PassLock::TryTake(const std::string& folder) {
  std::optional<FileDescriptor> file = TryLockFile(folder + kPassLockFileName);
  if (!file) return std::nullopt;
  return PassLock(std::move(*file));
}

}  // namespace velquor
