#pragma once

#include <chrono>

namespace velquor {

using TimePoint = std::chrono::system_clock::time_point;

// The wall clock that the pass and the log lines read; tests put their own in its place.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimePoint Now() const = 0;
};

class SystemClock : public Clock {
 public:
  TimePoint Now() const override { return std::chrono::system_clock::now(); }
};

}  // namespace velquor
