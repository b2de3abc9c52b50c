#pragma once

#include "integration/errors.h"

namespace velquor {

// Throws the IoError for a failed file operation with errno err: the Windows error code and
// message that the log has always reported for it.
[[noreturn]] void ThrowIo(int err);

}  // namespace velquor
