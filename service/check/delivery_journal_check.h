#pragma once

#include <string>

#include "service/check/check_report.h"

namespace velquor {

// The delivery journal in folder, read without changing it: open records are rows stored in
// Firebird, or about to be, whose "X" the next pass has still to settle; a journal that cannot
// be read whole stops every pass. Beside a running pass, the record of the row it has in hand
// is not counted.
void CheckDeliveryJournal(const std::string& folder, bool pass_running, CheckReport& report);

}  // namespace velquor
