#pragma once

#include <string_view>

namespace velquor {

// Writes every byte at the file's current offset, across short writes and interruptions;
// false, with errno set, when the file takes no more.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace velquor
