#pragma once

#include <string>

#include "service/check/check_report.h"

namespace velquor {

// Everything the next pass needs, looked at without changing any data: the settings in folder,
// Oracle, Firebird, the activity log and other passes.
CheckReport CheckSetup(const std::string& folder);

// Velquor /CHECK: the report for the executable's folder as a table on standard output; returns
// the exit code, 0 when nothing failed and 1 otherwise.
int RunCheck();

}  // namespace velquor
