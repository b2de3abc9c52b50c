#pragma once

#include <optional>
#include <string>

namespace velquor {

// The full path of a shared library this process has loaded whose file name starts with
// name_start ("libclntsh", "libfbclient"), or nothing when none is loaded.
std::optional<std::string> LoadedLibraryPath(const std::string& name_start);

}  // namespace velquor
