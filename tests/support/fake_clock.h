#pragma once

#include <chrono>
#include <map>

#include "integration/system/clock.h"

namespace velquor::testing {

// A clock that stands still between readings unless told otherwise: each reading n (counted
// from 1) can be set to come a given time after the reading before it.
class FakeClock : public Clock {
 public:
  explicit FakeClock(TimePoint start) : now_(start) {}

  TimePoint Now() const override {
    ++readings_;
    const auto jump = jumps_.find(readings_);
    if (jump != jumps_.end()) now_ += jump->second;
    return now_;
  }

  // The time now, without counting as a reading.
  TimePoint Peek() const { return now_; }

  void JumpAtReading(int reading, std::chrono::milliseconds by) { jumps_[reading] += by; }
  int Readings() const { return readings_; }

 private:
  mutable TimePoint now_;
  mutable int readings_ = 0;
  std::map<int, std::chrono::milliseconds> jumps_;
};

}  // namespace velquor::testing
