#pragma once

#include <string_view>

namespace velquor {

// True when a and b are the same text but for the case of ASCII letters. Setting keys and section
// names, file names, switches, SQL keywords and column names all compare this way; other bytes,
// such as those of an accented letter, must match exactly, whatever the process locale.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace velquor
