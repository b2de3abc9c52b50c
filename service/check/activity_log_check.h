#pragma once

#include <string>

#include "service/check/check_report.h"

namespace velquor {

// The activity log in folder: that the service can write it, and its size against the cap at
// which it is emptied.
void CheckActivityLog(const std::string& folder, CheckReport& report);

}  // namespace velquor
