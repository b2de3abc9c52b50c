#include "integration/oracle/client_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>

#include "integration/errors.h"
#include "integration/system/file_trust.h"
#include "integration/system/library_places.h"
#include "integration/system/loader_cache.h"
#include "integration/system/program_folder.h"

namespace velquor::oracle {
namespace {

constexpr const char* kFileNames[] = {"libclntsh.so",      "libclntsh.so.23.1", "libclntsh.so.21.1",
                                      "libclntsh.so.19.1", "libclntsh.so.18.1", "libclntsh.so.12.1",
                                      "libclntsh.so.11.1"};

constexpr const char* kLoaderCache = "/etc/ld.so.cache";

// Why a library beside the program is not loaded: a user other than root and the service's user
// can write it or the program's folder, and so could have planted it. Empty when it may load.
std::string PlantedLibraryReason(const std::string& candidate, const std::string& program_folder) {
  for (const std::string& path : {candidate, program_folder}) {
    const std::string writer = OtherWriter(path);
    if (!writer.empty()) return candidate + ": not loaded, since " + writer + " can write " + path;
  }
  return "";
}

// $ORACLE_HOME/lib/, from which a full client also loads its own parts.
std::string OracleHomeLibraryFolder(const std::string& oracle_home) {
  return oracle_home + (oracle_home.back() == '/' ? "lib/" : "/lib/");
}

}  // namespace

std::vector<std::string> ClientLibraryCandidates(const std::string& program_folder,
                                                 const std::string& oracle_home) {
  std::vector<std::string> folders = {program_folder, ""};
  if (!oracle_home.empty()) folders.push_back(OracleHomeLibraryFolder(oracle_home));
  std::vector<std::string> candidates;
  for (const std::string& folder : folders) {
    for (const char* name : kFileNames) candidates.push_back(folder + name);
  }
  return candidates;
}

std::string ClientLibraryLoadFailure(const std::string& reason) {
  return "The Oracle client library could not be loaded: " + reason;
}

void* OpenClientLibrary() {
  const std::string oracle_home = std::getenv("ORACLE_HOME") ? std::getenv("ORACLE_HOME") : "";
  // The loader takes the client's own libraries from the folders of LD_LIBRARY_PATH too.
  const char* library_path = std::getenv("LD_LIBRARY_PATH");
  const std::string refusal = RootLibraryRefusal(
      library_path ? library_path : "",
      oracle_home.empty() ? std::vector<std::string>{} : std::vector{OracleHomeLibraryFolder(oracle_home)});
  if (!refusal.empty()) throw OracleError(0, ClientLibraryLoadFailure(refusal));
  // The reason shown is that of the plain search for libclntsh.so, unless a candidate was found
  // but failed to load: that one says more (a missing dependency such as libnnz, a wrong
  // architecture). The loader words "not there" as the candidate's own name followed by this.
  std::string search_reason;
  std::string found_reason;
  const std::string program_folder = ExecutableFolder();
  for (const std::string& candidate : ClientLibraryCandidates(program_folder, oracle_home)) {
    std::string planted;
    if (!candidate.starts_with('/')) {
      // A bare name the library path does not hold, the loader takes from its cache.
      planted = RootLibraryRefusal("", LoaderCacheFiles(kLoaderCache, candidate));
    } else if (access(candidate.c_str(), F_OK) == 0) {
      planted = candidate.starts_with(program_folder) ? PlantedLibraryReason(candidate, program_folder) : "";
      if (planted.empty()) planted = RootLibraryRefusal("", {candidate});
    }
    if (!planted.empty()) {
      if (found_reason.empty()) found_reason = planted;
      continue;
    }
    if (void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
    const char* error = dlerror();
    const std::string reason = error ? error : candidate;
    const bool not_found = reason.rfind(candidate + ": cannot open shared object file", 0) == 0;
    if (!not_found && found_reason.empty()) found_reason = reason;
    if (candidate.find('/') == std::string::npos && search_reason.empty()) search_reason = reason;
  }
  throw OracleError(0, ClientLibraryLoadFailure(found_reason.empty() ? search_reason : found_reason));
}

}  // namespace velquor::oracle
