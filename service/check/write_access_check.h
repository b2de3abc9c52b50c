#pragma once

#include <string>

#include "service/check/check_report.h"

namespace velquor {

// A FAIL line for each of the program, its folder, the settings file in folder and the loaded
// Oracle client's folder that a user other than root and the service's user can write: such a
// user could plant files there that the service runs or reads. One OK line when there is none.
void CheckWriteAccess(const std::string& folder, CheckReport& report);

}  // namespace velquor
