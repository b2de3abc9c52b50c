#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velquor {

// The settings of a unit file's section as key and value, in the order of the file, read as
// systemd reads them: lines continued by a final backslash joined, comments left out, blanks
// around the key and the value dropped.
std::vector<std::pair<std::string, std::string>> SectionSettings(const std::string& text, std::string_view section);

// word with the specifiers whose value does not depend on the machine or the service's user
// resolved, for a unit called unit_name ("name.service"); any other stays as it is written.
std::string ResolvedSpecifiers(std::string_view word, const std::string& unit_name);

// The words of a setting's value as systemd splits them: blanks separate them, single or double
// quotes group them, a backslash starts a C escape. An unbalanced quote or an unknown escape ends
// the value: the words before it are kept.
std::vector<std::string> SettingWords(const std::string& value);

// The words of a list that systemctl show prints (Environment=, DropInPaths=, ReadWritePaths=):
// each in the shell's quoting, separated by blanks ("\$" and "\`" within double quotes included),
// control characters as C escapes.
std::vector<std::string> ShownWords(const std::string& value);

}  // namespace velquor
