#pragma once

#include <chrono>
#include <string>

#include "integration/system/clock.h"

namespace velquor {

// The local date in the locale's short date format, a blank and the local time in its long
// time format (LC_TIME of the environment, read once); at exactly midnight the date alone.
std::string DateTimeText(TimePoint when);

// A duration written in the long time format as if it were a time of day; whole days dropped.
std::string ElapsedTimeText(std::chrono::milliseconds elapsed);

// The local calendar fields of a time point, to the millisecond.
struct LocalDateTime {
  int year, month, day, hour, minute, second, millisecond;
};
LocalDateTime ToLocal(TimePoint when);

}  // namespace velquor
