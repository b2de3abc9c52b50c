#pragma once

#include <string>

#include "service/check/check_report.h"
#include "integration/settings/settings.h"

namespace velquor {

// The settings file in folder, every key with its value (passwords masked) and the period that
// MINUTOS gives the timer. Returns the settings as the service reads them.
CamposConfiguracao CheckSettings(const std::string& folder, CheckReport& report);

// "5 min", "12.704 s", "35791 min 23.647 s".
std::string PeriodText(uint32_t milliseconds);

}  // namespace velquor
