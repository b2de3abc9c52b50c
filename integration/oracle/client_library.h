#pragma once

#include <string>
#include <vector>

namespace velquor::oracle {

// Where the Oracle client library is looked for, in this order: the program's own folder, the
// normal library search path (bare file names), then $ORACLE_HOME/lib when ORACLE_HOME is set.
// Each place is tried with libclntsh.so first, then the versioned names Instant Client ships.
std::vector<std::string> ClientLibraryCandidates(const std::string& program_folder,
                                                 const std::string& oracle_home);

// The dlopen handle of the first candidate that loads. A candidate beside the program is skipped
// when a user other than root and the service's user can write it or the program's folder. Under
// root nothing loads when another user could change a folder of LD_LIBRARY_PATH or
// $ORACLE_HOME/lib, and a candidate is skipped when another user could change it or a folder on
// its way (RootLibraryRefusal), a bare name as the loader's cache finds it. Throws OracleError saying that the client library could not be
// loaded, with the loader's reason or the refusal.
void* OpenClientLibrary();

// The text of every failed load, so that callers who resolve symbols afterwards say the same.
std::string ClientLibraryLoadFailure(const std::string& reason);

}  // namespace velquor::oracle
