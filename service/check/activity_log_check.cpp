#include "service/check/activity_log_check.h"

#include <sys/stat.h>

#include "integration/log/activity_log.h"

namespace velquor {

void CheckActivityLog(const std::string& folder, CheckReport& report) {
  const std::string path = folder + kActivityLogFileName;
  if (!report.Try("activity log", [&] { CheckLogWritable(path); })) return;
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) {
    report.Ok("activity log", path + ": not there yet; the first line creates it");
    return;
  }
  constexpr long kCap = kLogBlockBytes * kLogMaxBlocks;
  const std::string size = path + ": " + std::to_string(st.st_size) + " of " + std::to_string(kCap) + " bytes";
  // Past the cap the next line empties the file; close to it, keep a copy if the lines matter.
  if (st.st_size * 10 >= kCap * 9) {
    report.Warn("activity log", size + ": emptied once it holds more, keep a copy if needed");
    return;
  }
  report.Ok("activity log", size + ", writable");
}

}  // namespace velquor
