#include "service/check/pass_lock_check.h"

#include "integration/pass/pass_lock.h"

namespace velquor {

void CheckNoOtherPass(const std::string& folder, CheckReport& report) {
  report.Try("no other pass", [&] {
    if (PassLock::TryTake(folder)) {
      report.Ok("no other pass", "no pass is running in " + folder);
    } else {
      report.Warn("no other pass", "a pass is running in " + folder + " now; a pass started now would be skipped");
    }
  });
}

}  // namespace velquor
