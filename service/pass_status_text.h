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

}  // namespace velquor
