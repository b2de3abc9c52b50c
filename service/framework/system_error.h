#pragma once

#include <string>

#include "integration/errors.h"

namespace velquor {

// A failure of an operating-system call, with its error number and the system's text for it.
// what() is the text the service manager's messages show: "System Error.  Code: %d." CR LF text.
class SystemError : public Error {
 public:
  explicit SystemError(int code);               // the text is strerror(code)
  SystemError(int code, const std::string& text);
  int code() const { return code_; }
  const std::string& text() const { return text_; }

 private:
  int code_;
  std::string text_;
};

}  // namespace velquor
