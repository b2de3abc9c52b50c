#pragma once

#include <string>

#include "integration/system/clock.h"
#include "integration/pass/pass_summary.h"

namespace velquor {

// The administrator's line about the last pass, shown after the state's name by systemctl
// status: "last pass 14:05:12: 37 delivered, 2 failed, 0 pending left", with ", more may wait"
// after a full pass and "; connection failed: <message>" when the databases did not open.
std::string PassStatusText(TimePoint end, const PassSummary& summary);

// The line for a pass that failed as a whole, whose message went to the system log.
std::string FailedPassStatusText(TimePoint end, const std::string& message);

// The line while a pass is at work: "pass since 14:05:12: 120 delivered so far".
std::string RunningPassStatusText(TimePoint start, const PassSummary& so_far);

// The line while a stop waits for the pass to end: "waiting for the pass to end: 120 delivered
// so far".
std::string StoppingPassStatusText(const PassSummary& so_far);

}  // namespace velquor
