#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "integration/pass/pass_summary.h"
#include "integration/system/clock.h"

namespace velquor {

// What the service process has to tell a monitoring system: counters since its start, which
// restart at zero with the process, and what the last pass that ended did.
struct ServiceFigures {
  TimePoint started{};
  uint32_t period_ms = 0;             // from the end of one pass to the start of the next
  std::optional<ClockReading> pass_begun;  // set while a pass runs
  std::optional<TimePoint> last_pass_start;
  std::optional<TimePoint> last_pass_end;
  // How long the last pass took, on the monotonic clock: a wall clock set meanwhile changes its
  // start and end, not this.
  std::optional<std::chrono::nanoseconds> last_pass_duration;
  std::optional<TimePoint> last_connected_pass_end;  // of the last pass in which both databases opened
  PassSummary last_pass;
  int64_t delivered_total = 0;
  int64_t failed_total = 0;
  int64_t settled_total = 0;

  void PassBegins(ClockReading at);
  // The pass that began has ended, normally or not, having done what summary says; nothing
  // when no pass began.
  void PassEnded(ClockReading at, const PassSummary& summary);
};

}  // namespace velquor
