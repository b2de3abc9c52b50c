#pragma once

#include <chrono>

#include "integration/database_time_limits.h"

namespace velquor {

// The service's clocks, in one place with the relations between them, and with the database call
// limits they must fit around. The unit files (the package's and the one /INSTALL writes) carry
// kStopTimeLimit and kWatchdogLimit; a test holds them to it.

// How long a pass may go without moving (getting under way, a step of its opening, a row) before
// it counts as stuck, and the watchdog's reports stop.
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

}  // namespace velquor
