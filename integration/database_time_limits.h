#pragma once

#include <chrono>

namespace velquor {

// How long one database call may wait for its peer before it fails like any other database
// error. A healthy server answers far sooner; a dead one (a firewall that drops packets, a hung
// server) must not hold a pass, and with it a stop of the service, for ever. Fixed, not settings:
// only tests pass shorter ones.
struct DatabaseTimeLimits {
  // Each round trip to the Oracle server (OCI_ATTR_CALL_TIMEOUT; clients of release 18 and later).
  std::chrono::milliseconds oracle_call{std::chrono::minutes(2)};
  // The whole attach to a Firebird server: reaching it (the TCP connect included) and its answer.
  std::chrono::seconds firebird_connect{30};
  // Each later Firebird call (a statement, a commit, ...).
  std::chrono::milliseconds firebird_call{std::chrono::minutes(2)};
  // Each call that lets go of a connection at the end of a pass (the rollback, the detach): a
  // healthy server ends them at once, and a stop must not wait the call limit on a dead one.
  std::chrono::milliseconds firebird_close{std::chrono::seconds(10)};
};

inline constexpr DatabaseTimeLimits kDatabaseTimeLimits{};

// After a cancel the server has not answered for this long, the call's connection is aborted.
inline constexpr std::chrono::seconds kFirebirdAbortAfterCancel{5};

}  // namespace velquor
