#pragma once

#include <optional>
#include <string>

#include "integration/pass/pass_lock.h"
#include "service/check/check_report.h"

namespace velquor {

// Whether a pass is running in folder now: the pass lock, taken without waiting. The caller
// holds the lock that comes back for the whole check, so that no pass starts beside it; with
// nothing back (a pass runs, or the lock file cannot be opened) it must touch no database,
// which could break the pass.
std::optional<PassLock> CheckNoOtherPass(const std::string& folder, CheckReport& report);

}  // namespace velquor
