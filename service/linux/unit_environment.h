#pragma once

#include <map>
#include <string>
#include <vector>

namespace velquor {

// The environment that the Environment= settings of a unit's files give its service, the files
// in the order systemd applies them (the unit file, then its drop-ins), read as systemd reads
// them: the [Service] section alone, continued lines, quotes, C escapes and the specifiers of
// fixed value. An empty Environment= drops what came before; a later value of a variable
// replaces an earlier one.
std::map<std::string, std::string> EnvironmentOfUnitFiles(const std::vector<std::string>& texts,
                                                          const std::string& unit_name);

// The environment that systemctl show prints as the value of its Environment= line (ShownWords).
std::map<std::string, std::string> EnvironmentOfShownValue(const std::string& value);

}  // namespace velquor
