#pragma once

#include <chrono>

namespace velquor {

using TimePoint = std::chrono::system_clock::time_point;
// A reading of the monotonic clock, on which durations are measured: a step of the wall clock (an
// administrator setting the date, a time server's correction) leaves it alone.
using MonotonicTime = std::chrono::steady_clock::time_point;

// The clocks that the pass and the service read; tests put their own in their place. Times of day
// (the log's, the status line's, the figures' timestamps) come from the wall clock, durations
// (the elapsed time, a slow step, how long a pass took) from the monotonic one.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimePoint Now() const = 0;
  virtual MonotonicTime Monotonic() const = 0;
};

// One moment on both clocks.
struct ClockReading {
  TimePoint wall;
  MonotonicTime monotonic;
};
inline ClockReading ReadBoth(const Clock& clock) { return {clock.Now(), clock.Monotonic()}; }

class SystemClock : public Clock {
 public:
  TimePoint Now() const override { return std::chrono::system_clock::now(); }
  MonotonicTime Monotonic() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace velquor
