#include "service/check/pass_lock_check.h"

#include <exception>

namespace velquor {

std::optional<PassLock> CheckNoOtherPass(const std::string& folder, CheckReport& report) {
  const char* const kSkipped = "; the database lines were skipped";
  try {
    std::optional<PassLock> lock = PassLock::TryTake(folder);
    if (lock) {
      report.Ok("no other pass", "no pass is running in " + folder);
    } else {
      report.Warn("no other pass", std::string("a pass is running") + kSkipped);
    }
    return lock;
  } catch (const std::exception& e) {
    // Whether a pass runs is unknown, so the databases are left alone as beside one.
    report.Fail("no other pass", e.what() + std::string(kSkipped));
    return std::nullopt;
  }
}

}  // namespace velquor
