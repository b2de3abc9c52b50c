#pragma once

#include <string>

#include "tests/support/scratch_folder.h"

namespace velquor::testing {

// A Firebird folder for the client (FIREBIRD=, where it reads its configuration) made in
// scratch from this machine's: its files linked, the configuration copied with the lines given
// added after it, and, without the engine, the engine's modules named where there are none, as
// in a client that came without its engine. Returns the folder.
std::string MakeFirebirdClientRoot(const ScratchFolder& scratch, bool with_engine,
                                   const std::string& added_configuration);

}  // namespace velquor::testing
