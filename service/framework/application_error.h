#pragma once

#include <exception>
#include <string>

namespace velquor {

// What the program says when an exception ends it: "Application Error: " with the exception's
// type and message.
std::string ApplicationErrorText(const std::exception& e);

}  // namespace velquor
