#pragma once

#include <optional>
#include <string>

namespace velquor {

// For Velquor /CHECK run from a shell, which should find the clients as the service does:
// when the unit of the service called name is installed (as systemd starts it: the unit file and
// its drop-ins) and sets the client's variables (ORACLE_HOME, LD_LIBRARY_PATH, FIREBIRD) otherwise than
// this process has them, runs the program again with argv and the unit's values in their place,
// and does not return; under root, not with an LD_LIBRARY_PATH that names a folder another user
// could change (the values are set all the same). Returns the line that says which values the check uses and from which
// files (the unit's, or, when the program is not or cannot be run again, why), or
// nothing when no unit is installed.
std::optional<std::string> UseServiceClientEnvironment(const std::string& name, char* argv[]);

}  // namespace velquor
