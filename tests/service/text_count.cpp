/*
 * Counts non-overlapping occurrences of a text in a growing file, each update reading on from
 * where the last one stopped.
 */
#include "tests/service/text_count.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace velquor::testing {

TextCount::TextCount(std::string path, std::string text)
    : path_(std::move(path)), text_(std::move(text)) {}

int TextCount::Update() {
  if (!file_) {
    const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    // The file may not exist yet: the count stands and the next call tries again.
    if (fd < 0) return count_;
    file_.emplace(fd);
  }
  std::string text = tail_;
  char buffer[65536];
  for (ssize_t n; (n = read(file_->get(), buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  size_t next = 0;
  for (size_t at = text.find(text_); at != std::string::npos; at = text.find(text_, at + text_.size())) {
    ++count_;
    // Counted bytes must stay out of the tail: after "abab", a kept "bab" would match again once
    // "ab" follows.
    next = at + text_.size();
  }
  // Only a part of the text can still be completed by what comes next.
  const size_t keep = std::min(text.size() - next, text_.size() - 1);
  tail_ = text.substr(text.size() - keep);
  return count_;
}

}  // namespace velquor::testing
