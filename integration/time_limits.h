#pragma once

#include <chrono>

namespace velquor {

// Every clock of the program, in one place with the relations between them, which the compiler
// checks below. Fixed, not settings: only tests pass shorter database limits. The unit files (the
// package's and the one /INSTALL writes) carry kStopTimeLimit and kWatchdogLimit; a test holds
// them to it.

// How long one database call may wait for its peer before it fails like any other database
// error. A healthy server answers far sooner; a dead one (a firewall that drops packets, a hung
// server) must not hold a pass, and with it a stop of the service, for ever.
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

// After a cancel the server has not answered for this long, the call's connection is aborted, and
// again as often while the call lasts: a server that answers at all ends a cancelled call well
// within it.
inline constexpr std::chrono::seconds kFirebirdAbortAfterCancel{5};

// How long the server may take to let go of an abandoned connection the pass ended, and how often
// the pass looks whether it has.
inline constexpr std::chrono::seconds kConnectionEndWait{10};
inline constexpr std::chrono::milliseconds kConnectionEndPoll{100};

// A step of a row (its store in Firebird, its mark in Oracle) that takes longer than this gets its
// line in the log ("Lento mais de um minuto", "Gravou no oracle mais de um minuto").
inline constexpr std::chrono::seconds kSlowStep{60};

// How long a line of the activity log waits for another writer's line (a line takes far less
// than this to write: only a writer of ours that hangs holds one up longer), and how often it
// tries again meanwhile.
inline constexpr std::chrono::seconds kMostWaitForLogWriter{5};
inline constexpr std::chrono::milliseconds kLogWriterPoll{1};

// How long a pass may go without moving (getting under way, a database call that returned, a
// settled record, a row) before it counts as stuck, and the watchdog's reports stop.
inline constexpr std::chrono::minutes kMostTimeWithoutMoving{5};

// Outside a pass the main loop turns at least every kLoopTurnInterval (a timer of its own); one
// that has not turned for kMostTimeLoopStill (stuck in a figures write, a status report, a timer
// that never fires again) makes the watchdog's reports stop.
inline constexpr std::chrono::seconds kLoopTurnInterval{10};
inline constexpr std::chrono::seconds kMostTimeLoopStill{30};

// How long a pass may go without moving once a stop has been asked for: then it gives up its
// database calls in hand. Far longer than a row takes with servers that answer, and far shorter
// than systemd waits for a stop.
inline constexpr std::chrono::seconds kStopGrace{20};

// How long a stop may go without the pass making progress: the unit's TimeoutStopSec=, and the
// time each report of a pass still moving during a stop buys again (EXTEND_TIMEOUT_USEC=).
inline constexpr std::chrono::seconds kStopTimeLimit{300};

// The least time between two reports of the pass at work in the status line: often enough to show
// the pass moving, and to buy a stop more time long before its limit.
inline constexpr std::chrono::seconds kProgressReportInterval{3};

// The unit's WatchdogSec=: systemd kills the process when no report that it is alive came for
// that long; the reports come at half of it.
inline constexpr std::chrono::seconds kWatchdogLimit{60};

// A call that waits, slowly but answering, is no stuck pass.
static_assert(kMostTimeWithoutMoving > kDatabaseTimeLimits.oracle_call &&
              kMostTimeWithoutMoving > kDatabaseTimeLimits.firebird_connect &&
              kMostTimeWithoutMoving > kDatabaseTimeLimits.firebird_call);
// A stop waits as long for a pass that does not move as the watchdog would.
static_assert(kStopTimeLimit >= kMostTimeWithoutMoving);
// A stalled pass, given up at the grace, ends before systemd's stop limit: its call cancelled,
// its connection aborted if the server does not answer the cancel, then the rollback and the
// detach each under their own limit.
static_assert(kStopGrace + kFirebirdAbortAfterCancel + 2 * kDatabaseTimeLimits.firebird_close < kStopTimeLimit);
// The grace ends a stalled call sooner than the call's own limit would.
static_assert(kStopGrace < kDatabaseTimeLimits.oracle_call && kStopGrace < kDatabaseTimeLimits.firebird_call);
// A pass found stuck falls silent long before a stop would give up on it.
static_assert(kWatchdogLimit < kMostTimeWithoutMoving);
// A loop that turns is never taken for a stuck one; one that is stuck falls silent, and is killed,
// within twice the watchdog's limit.
static_assert(2 * kLoopTurnInterval < kMostTimeLoopStill && kMostTimeLoopStill <= kWatchdogLimit);
// A pass that moves during a stop is reported, each report buying the stop more time, well within
// the shortest of the stop's clocks.
static_assert(2 * kProgressReportInterval < kStopGrace);
// A step can be told slow while its calls still wait within their limits.
static_assert(kSlowStep < kDatabaseTimeLimits.oracle_call && kSlowStep < kDatabaseTimeLimits.firebird_call);
// The wait for an abandoned connection's end, and a log line held up by another writer, end
// before a stop's grace would take the pass for stalled; each wait looks many times.
static_assert(kConnectionEndWait < kStopGrace && kMostWaitForLogWriter < kStopGrace);
static_assert(10 * kConnectionEndPoll <= kConnectionEndWait && 10 * kLogWriterPoll <= kMostWaitForLogWriter);

}  // namespace velquor
