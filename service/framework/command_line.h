#pragma once

namespace velquor {

// True when an argument is "/" or "-" followed by name, compared without regard to case, with
// nothing after it.
bool HasSwitch(int argc, const char* const argv[], const char* name);

}  // namespace velquor
