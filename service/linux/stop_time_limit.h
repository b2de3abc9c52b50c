#pragma once

#include <chrono>

namespace velquor {

// How long a stop may go without the pass making progress: the unit's TimeoutStopSec=, and the
// time each report of a pass still moving during a stop buys again (EXTEND_TIMEOUT_USEC=). It
// is longer than an Oracle call may take, with the client's cleanup after it, so that a pass
// stuck on a dead peer ends on its own, its error logged, before systemd kills it.
inline constexpr std::chrono::seconds kStopTimeLimit{300};

}  // namespace velquor
