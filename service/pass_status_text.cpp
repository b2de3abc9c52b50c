#include "service/pass_status_text.h"

#include <cstdio>

#include "integration/log/date_time_text.h"
#include "integration/settings/settings.h"

namespace velquor {
namespace {

std::string LastPass(TimePoint end) {
  const LocalDateTime t = ToLocal(end);
  char text[32];
  std::snprintf(text, sizeof text, "last pass %02d:%02d:%02d", t.hour, t.minute, t.second);
  return text;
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

}  // namespace velquor
