#pragma once

#include <string>

#include "integration/settings/settings.h"
#include "service/check/check_report.h"

namespace velquor {

// The Firebird client library, the login, TMP_INTEGRACAO with every column the pass writes, the
// right to insert, asked of the server with an insert of no row in a transaction rolled back; the
// server's version and how its lookups see rows other connections hold; the table of the
// deliveries' proofs and its rights (FAIL as the pass refuses), with the proofs left to settle;
// the right to end the service's abandoned connections; and the connections, still there, that made the unsettled deliveries of an older version's
// journal in folder.
void CheckFirebird(const CamposConfiguracao& settings, const std::string& folder, CheckReport& report);

}  // namespace velquor
