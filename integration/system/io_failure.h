#pragma once

#include <string>

#include "integration/errors.h"

namespace velquor {

// Throws the IoError for a failed file operation with errno err on the file at path: the Windows
// error code and message that the log has always reported for it, and the path with the
// system's words for err as its detail.
[[noreturn]] void ThrowIo(int err, const std::string& path);

}  // namespace velquor
