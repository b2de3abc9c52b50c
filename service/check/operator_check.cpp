#include "service/check/operator_check.h"

#include <cstdio>
#include <exception>

#include "service/check/activity_log_check.h"
#include "service/check/firebird_check.h"
#include "service/check/oracle_check.h"
#include "service/check/pass_lock_check.h"
#include "service/check/settings_check.h"
#include "service/check/write_access_check.h"
#include "integration/system/program_folder.h"

namespace velquor {

CheckReport CheckSetup(const std::string& folder) {
  CheckReport report;
  const CamposConfiguracao settings = CheckSettings(folder, report);
  CheckOracle(settings, report);
  CheckWriteAccess(folder, report);
  CheckFirebird(settings, report);
  CheckActivityLog(folder, report);
  CheckNoOtherPass(folder, report);
  return report;
}

int RunCheck() {
  try {
    const CheckReport report = CheckSetup(ExecutableFolder());
    std::fputs(report.Table().c_str(), stdout);
    return report.Failed() ? 1 : 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

}  // namespace velquor
