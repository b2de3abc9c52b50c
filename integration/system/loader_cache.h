#pragma once

#include <string>
#include <vector>

namespace velquor {

// The files that the system loader's cache (ldconfig's, at cache_file) holds under the name
// file_name: where the loader finds a bare name that no folder of LD_LIBRARY_PATH holds, such as
// a client registered in /etc/ld.so.conf.d. Every entry of that name, of any architecture; none
// when the cache cannot be read or is of a format this does not know.
std::vector<std::string> LoaderCacheFiles(const std::string& cache_file, const std::string& file_name);

}  // namespace velquor
