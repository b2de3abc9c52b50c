#pragma once

#include <string>

#include "service/check/check_report.h"

namespace velquor {

// Everything the next pass needs, looked at without changing any data and without disturbing a
// pass: other passes first (the pass lock, held to the end), the settings in folder, Oracle and
// Firebird (skipped while a pass runs), what the sandbox of the service's unit lets it reach and
// the activity log (through its permissions alone).
CheckReport CheckSetup(const std::string& folder);

// Velquor /CHECK: the report for the executable's folder as a table on standard output; returns
// the exit code, 0 when nothing failed and 1 otherwise.
int RunCheck();

}  // namespace velquor
