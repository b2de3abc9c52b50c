#pragma once

#include "service/check/check_report.h"
#include "integration/settings/settings.h"

namespace velquor {

// The Firebird client library, the login, TMP_INTEGRACAO with every column the pass writes, and
// the right to insert, asked of the server with an insert of no row in a transaction rolled back.
void CheckFirebird(const CamposConfiguracao& settings, CheckReport& report);

}  // namespace velquor
