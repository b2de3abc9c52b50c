#include "service/supervision/pass_status_text.h"

#include <cstdio>

#include "integration/errors.h"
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

// The pending rows after the pass: the figures' count where it ran; else, when the pass selected
// every pending row, those it failed, skipped or did not reach; else at least those.
std::string PendingLeft(const PassSummary& summary) {
  if (summary.pending) return std::to_string(*summary.pending) + " pending left";
  if (!summary.oracle_opened) return "pending left unknown";
  const std::string left = std::to_string(summary.failed + summary.skipped + summary.NotReached());
  if (summary.selected < kMostRowsAPass) return left + " pending left";
  return "at least " + left + " pending left, more may wait";
}

}  // namespace

std::string PassStatusText(TimePoint end, const PassSummary& summary) {
  std::string text = LastPass(end) + ": " + std::to_string(summary.delivered) + " delivered, " +
                     std::to_string(summary.failed) + " failed, " + PendingLeft(summary);
  if (summary.connection_error) text += "; connection failed: " + *summary.connection_error;
  return text;
}

std::string FailedPassStatusText(TimePoint end, const std::string& message) {
  return LastPass(end) + " failed (see the system log): " + message;
}

std::string FailedPassSystemLogText(TimePoint began, const PassSummary& so_far, const std::exception& failure) {
  std::string text = "Pass begun " + DateTimeText(began) + " failed ";
  if (!so_far.oracle_opened && so_far.selected == 0) {
    text += "before any row was selected: ";
  } else {
    text += "after " + std::to_string(so_far.delivered) + " of " + std::to_string(so_far.selected) +
            " rows delivered and " + std::to_string(so_far.failed) + " failed: ";
  }
  if (dynamic_cast<const OracleError*>(&failure)) text += "Oracle: ";
  if (dynamic_cast<const FirebirdError*>(&failure)) text += "Firebird: ";
  return text + SystemLogText(failure);
}

std::string RunningPassStatusText(TimePoint start, const PassSummary& so_far) {
  return "pass since " + TimeOfDay(start) + ": " + DeliveredSoFar(so_far);
}

std::string BacklogPassStatusText(const BacklogRun::SoFar& run, const PassSummary& so_far) {
  return "passes back to back since " + TimeOfDay(run.since) + ", pass " + std::to_string(run.pass) + " of at most " +
         std::to_string(run.most) + ": " + std::to_string(run.delivered + so_far.delivered) + " delivered so far; " +
         PendingLeft(run.last_pass);
}

std::string StoppingPassStatusText(const PassSummary& so_far) {
  return "waiting for the pass to end: " + DeliveredSoFar(so_far);
}

}  // namespace velquor
