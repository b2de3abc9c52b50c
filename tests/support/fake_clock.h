#pragma once

#include <chrono>
#include <map>

#include "integration/system/clock.h"

namespace velquor::testing {

// Clocks that stand still between readings unless told otherwise: each reading n (counted from 1)
// of either clock can be set to come a given time after the reading before it. The two are
// stepped apart, as a wall clock that is set leaves the monotonic one alone.
class FakeClock : public Clock {
 public:
  explicit FakeClock(TimePoint start) : wall_(start) {}

  TimePoint Now() const override { return wall_.Read(); }
  MonotonicTime Monotonic() const override { return monotonic_.Read(); }

  // The wall clock's time now, without counting as a reading.
  TimePoint Peek() const { return wall_.now; }

  void JumpAtReading(int reading, std::chrono::milliseconds by) { wall_.jumps[reading] += by; }
  int Readings() const { return wall_.readings; }
  void JumpAtMonotonicReading(int reading, std::chrono::milliseconds by) { monotonic_.jumps[reading] += by; }
  int MonotonicReadings() const { return monotonic_.readings; }

 private:
  template <typename Time>
  struct Stepped {
    explicit Stepped(Time start = {}) : now(start) {}
    Time Read() const {
      ++readings;
      const auto jump = jumps.find(readings);
      if (jump != jumps.end()) now += jump->second;
      return now;
    }
    mutable Time now;
    mutable int readings = 0;
    std::map<int, std::chrono::milliseconds> jumps;
  };

  Stepped<TimePoint> wall_;
  Stepped<MonotonicTime> monotonic_;
};

}  // namespace velquor::testing
