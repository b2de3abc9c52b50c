#include "service/check/operator_check.h"

#include <cstdio>
#include <exception>
#include <optional>

#include "service/check/activity_log_check.h"
#include "service/check/firebird_check.h"
#include "service/check/oracle_check.h"
#include "service/check/delivery_journal_check.h"
#include "service/check/free_space_check.h"
#include "service/check/figures_file_check.h"
#include "service/check/pass_lock_check.h"
#include "service/check/sandbox_check.h"
#include "service/check/settings_check.h"
#include "service/check/write_access_check.h"
#include "integration/system/program_folder.h"

namespace velquor {

CheckReport CheckSetup(const std::string& folder) {
  CheckReport report;
  const std::optional<PassLock> no_pass = CheckNoOtherPass(folder, report);
  const CamposConfiguracao settings = CheckSettings(folder, report);
  if (no_pass) {
    CheckOracle(settings, folder, report);
    CheckFirebird(settings, folder, report);
  }
  // After the Oracle check, which loads the client library whose folder it looks at.
  CheckWriteAccess(folder, report);
  CheckServiceSandbox(settings, folder, report);
  CheckActivityLog(folder, report);
  CheckDeliveryJournal(folder, report);
  CheckFreeSpace(folder, report);
  CheckFiguresFile(folder, settings, report);
  return report;
}

int RunCheck() {
  try {
    const CheckReport report = CheckSetup(ExecutableFolder());
    std::fputs(report.Table().c_str(), stdout);
    return report.Failed() ? 1 : 0;
  } catch (const std::exception& e) {
    // An exception that ends up here leaves no table, just its message on standard error.
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

}  // namespace velquor
