#pragma once

#include <string>

#include "service/check/check_report.h"
#include "integration/settings/settings.h"

namespace velquor {

// The Oracle client library, the login, the source query with its pending rows (the next pass's
// as the delivery journal in folder says where the walk stands, and how many of them failed
// before), and the right to update the status and error columns, asked of the server with an
// update that matches no row and is rolled back.
void CheckOracle(const CamposConfiguracao& settings, const std::string& folder, CheckReport& report);

}  // namespace velquor
