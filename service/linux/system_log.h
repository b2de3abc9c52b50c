#pragma once

#include <string>

namespace velquor {

// One entry in the system log: facility daemon, priority error, with identity as its tag; the
// text on one line, its control characters escaped (EscapeControls).
void WriteSystemLog(const std::string& identity, const std::string& text);

}  // namespace velquor
