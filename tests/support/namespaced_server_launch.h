#pragma once

#include <string>

#include "tests/support/scratch_folder.h"

namespace velquor::testing {

// How a namespaced server is started: the host's Firebird 3, or, while $VELQUOR_FB4_ROOT is set,
// the Firebird 4 of the root it names (made by scripts/firebird4-root.sh). Either server gets a
// copy of its user database and a lock folder of its own, since another server on the machine
// holds its own, and runs as the host's firebird user.
struct NamespacedServerLaunch {
  // For sh in the server's private mount namespace: mounts the server's own files and ends by
  // exec'ing the server, so that the process is the server in the end.
  std::string script;
  // Where the server writes its own log (besides its standard output), to tell why it did not
  // come up; empty when it writes none of its own.
  std::string log;
};

// Prepares the server's files in scratch. Throws NamespacedFirebirdServer::Unavailable when the
// machine has no such server (or the root is not made), std::runtime_error when a file cannot be
// prepared.
NamespacedServerLaunch PrepareNamespacedServer(const ScratchFolder& scratch);

}  // namespace velquor::testing
