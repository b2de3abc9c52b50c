#pragma once

#include <string>

#include "service/check/check_report.h"

namespace velquor {

// The delivery journal in folder, read without changing it: open records (an older version's)
// are rows stored in Firebird, or about to be, whose "X" the next pass has still to settle; a
// journal that cannot be read whole stops every pass.
void CheckDeliveryJournal(const std::string& folder, CheckReport& report);

}  // namespace velquor
