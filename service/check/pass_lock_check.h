#pragma once

#include <string>

#include "service/check/check_report.h"

namespace velquor {

// Whether a pass is running in folder now: the pass lock, taken without waiting and let go at
// once. A running pass is no fault of the setup, but a pass started now would be skipped.
void CheckNoOtherPass(const std::string& folder, CheckReport& report);

}  // namespace velquor
