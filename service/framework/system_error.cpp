/*
 * Composes the message once, at construction, and keeps number and bare text beside it for
 * separate use.
 */
#include "service/framework/system_error.h"

#include <cstring>

namespace velquor {

SystemError::SystemError(int code) : SystemError(code, std::strerror(code)) {}

SystemError::SystemError(int code, const std::string& text)
    : Error("System Error.  Code: " + std::to_string(code) + ".\r\n" + text), code_(code), text_(text) {}

}  // namespace velquor
