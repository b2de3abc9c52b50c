#pragma once

#include "service/check/check_report.h"
#include "integration/settings/settings.h"

namespace velquor {

// The Oracle client library, the login, the source query with its pending rows, and the right
// to update the status and error columns, asked of the server with an update that matches no row
// and is rolled back.
void CheckOracle(const CamposConfiguracao& settings, CheckReport& report);

}  // namespace velquor
