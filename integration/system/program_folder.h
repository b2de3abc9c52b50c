#pragma once

#include <string>

namespace velquor {

// The full path of the running executable.
std::string ExecutablePath();

// The folder of the running executable, with its trailing '/'. The settings file and the
// activity log lie there.
std::string ExecutableFolder();

// The name of the running executable on disk, without its folder.
std::string ExecutableFileName();

// The full path of the file in folder whose name equals name without regard to case, so that
// the service's "Velquor.ini" and the panel's "Velquor.INI" name one settings file.
// When no such file exists, folder + name.
std::string FindFileIgnoringCase(const std::string& folder, const std::string& name);

}  // namespace velquor
