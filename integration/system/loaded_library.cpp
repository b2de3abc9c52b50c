/*
 * Finds a library by walking the objects loaded in this process; the first match in load order
 * wins.
 */
#include "integration/system/loaded_library.h"

#include <link.h>

namespace velquor {

std::optional<std::string> LoadedLibraryPath(const std::string& name_start) {
  struct Search {
    const std::string& name_start;
    std::optional<std::string> path;
  } search{name_start, std::nullopt};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto& s = *static_cast<Search*>(data);
        const std::string path = info->dlpi_name ? info->dlpi_name : "";
        // Without a slash, rfind gives npos and npos + 1 wraps to 0: the whole name is kept.
        const std::string file = path.substr(path.rfind('/') + 1);
        if (!file.starts_with(s.name_start)) return 0;
        s.path = path;
        // A non-zero return ends the walk.
        return 1;
      },
      &search);
  return search.path;
}

}  // namespace velquor
