#pragma once

#include <optional>
#include <string>

#include "integration/system/file_descriptor.h"

namespace velquor {

// An exclusive advisory lock on the file at path, created if needed with mode 0600 so that no
// other user can open it, let alone lock it. flock, not fcntl: its locks belong to the open file,
// so that two takers in one process exclude each other as well. The lock goes with the
// descriptor. Nothing when another holder has it; throws IoError.
std::optional<FileDescriptor> TryLockFile(const std::string& path);

}  // namespace velquor
