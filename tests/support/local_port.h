#pragma once

#include <chrono>

namespace velquor::testing {

// Whether a connection to the port is taken within the wait at one of the addresses "localhost"
// names (127.0.0.1, and ::1 where /etc/hosts names localhost for it too), tried in turn as the
// Firebird client tries them.
bool LocalhostAccepts(int port, std::chrono::milliseconds wait);

}  // namespace velquor::testing
