#pragma once

#include <string>

#include "integration/settings/settings.h"
#include "service/check/check_report.h"

namespace velquor {

// Whether the sandbox of the service's installed unit (as systemd starts it) lets the next pass
// write the embedded database that settings name, and its folder, and read the settings file in
// folder, as the unit's user with its groups: a FAIL line for each it keeps from the service,
// naming the setting to change, or one OK line. A WARN line saying "not judged" instead of OK for
// a user made at each start (DynamicUser=yes), and instead of any judgement for a file system of
// the service's own (RootDirectory=, TemporaryFileSystem=, ...). No line when no unit of the
// service is installed: /CHECK run by root outside the sandbox sees what a pass run so sees.
void CheckServiceSandbox(const CamposConfiguracao& settings, const std::string& folder, CheckReport& report);

}  // namespace velquor
