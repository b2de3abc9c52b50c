#pragma once

#include <string>

#include "integration/log/activity_log.h"
#include "integration/pass/delivery_journal.h"
#include "service/check/check_report.h"

namespace velquor {

// The most a pass may need on the file system of the activity log: the log grows up to its cap
// before it is emptied.
inline constexpr long kLogRoomBytes = kLogBlockBytes * kLogMaxBlocks;
// What a pass may need on the file system of the delivery journal: DeliveryJournal::MostRoomAPassTakes.

// The room left where the activity log and the delivery journal of folder lie (behind their
// links): one line for each file system, WARN when it has less than a pass may need, FAIL when it
// has none.
void CheckFreeSpace(const std::string& folder, CheckReport& report);

}  // namespace velquor
