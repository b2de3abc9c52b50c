#include "tests/service/text_count.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <utility>

namespace velquor::testing {

TextCount::TextCount(std::string path, std::string text) : path_(std::move(path)), text_(std::move(text)) {}

int TextCount::Update() {
  std::ifstream in(path_, std::ios::binary);
  if (!in || !in.seekg(offset_)) return count_;
  std::string appended{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  offset_ += static_cast<long long>(appended.size());
  std::string text = tail_ + appended;
  size_t next = 0;
  for (size_t at = text.find(text_); at != std::string::npos; at = text.find(text_, at + text_.size())) {
    ++count_;
    next = at + text_.size();
  }
  // Only a part of the text can still be completed by what comes next.
  const size_t keep = std::min(text.size() - next, text_.size() - 1);
  tail_ = text.substr(text.size() - keep);
  return count_;
}

}  // namespace velquor::testing
