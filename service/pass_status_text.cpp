#include "service/pass_status_text.h"

#include <cstdio>

#include "integration/log/date_time_text.h"
#include "integration/settings/settings.h"

namespace velquor {
namespace {

std::string TimeOfDay(TimePoint at) {
  const LocalDateTime t = ToLocal(at);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return text;
}

std::string LastPass(TimePoint end) { return "last pass " + TimeOfDay(end); }

std::string DeliveredSoFar(const PassSummary& so_far) {
  return std::to_string(so_far.delivered) + " delivered so far";
}

}  // namespace

std::string PassStatusText(TimePoint end, const PassSummary& summary) {
  std::string text = LastPass(end) + ": " + std::to_string(summary.delivered) + " delivered, " +
                     std::to_string(summary.failed) + " failed, " + std::to_string(summary.NotReached()) +
                     " pending left";
  if (summary.selected >= kMostRowsAPass) text += ", more may wait";
  if (summary.connection_error) text += "; connection failed: " + *summary.connection_error;
  return text;
}

std::string FailedPassStatusText(TimePoint end, const std::string& message) {
  return LastPass(end) + " failed (see the system log): " + message;
}

std::string RunningPassStatusText(TimePoint start, const PassSummary& so_far) {
  return "pass since " + TimeOfDay(start) + ": " + DeliveredSoFar(so_far);
}

std::string StoppingPassStatusText(const PassSummary& so_far) {
  return "waiting for the pass to end: " + DeliveredSoFar(so_far);
}

}  // namespace velquor
