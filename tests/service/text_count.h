#pragma once

#include <optional>
#include <string>

#include "integration/system/file_descriptor.h"

namespace velquor::testing {

// How often a text occurs in a file that only grows (a log, a journal while a pass appends to
// it), reading each byte once: cheap enough to ask every millisecond beside the program at work.
// A missing file counts as empty until it appears.
class TextCount {
 public:
  TextCount(std::string path, std::string text);

  // Reads what was appended since the last call; the occurrences so far.
  int Update();

 private:
  std::string path_;
  std::string text_;
  std::optional<FileDescriptor> file_;  // once the file exists
  std::string tail_;  // the end of what was read, where an occurrence may begin
  int count_ = 0;
};

}  // namespace velquor::testing
