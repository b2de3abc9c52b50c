#pragma once

#include <string>

#include "integration/settings/settings.h"
#include "service/check/check_report.h"

namespace velquor {

// The file the service writes its figures to (ARQUIVO_METRICAS, taken from folder when relative):
// that this user can replace it, and that a node exporter reads it.
void CheckFiguresFile(const std::string& folder, const CamposConfiguracao& settings, CheckReport& report);

}  // namespace velquor
