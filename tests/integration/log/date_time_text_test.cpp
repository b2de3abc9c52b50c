#include "integration/log/date_time_text.h"

#include <gtest/gtest.h>

#include <ctime>

namespace velquor {
namespace {

TimePoint Local(int y, int mo, int d, int h, int mi, int s, int ms) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm)) + std::chrono::milliseconds(ms);
}

// The tests run in the C locale: short date %m/%d/%y, long time %H:%M:%S.
TEST(DateTimeText, DateBlankTimeAndMidnightAlone) {
  EXPECT_EQ(DateTimeText(Local(2026, 12, 13, 14, 5, 9, 0)), "12/13/26 14:05:09");
  EXPECT_EQ(DateTimeText(Local(2026, 12, 13, 0, 0, 0, 0)), "12/13/26");
  EXPECT_EQ(DateTimeText(Local(2026, 12, 13, 0, 0, 0, 1)), "12/13/26 00:00:00");
}

TEST(DateTimeText, ElapsedTimeIsATimeOfDayWithoutDays) {
  using std::chrono::milliseconds;
  EXPECT_EQ(ElapsedTimeText(milliseconds(0)), "00:00:00");
  EXPECT_EQ(ElapsedTimeText(milliseconds(61999)), "00:01:01");
  EXPECT_EQ(ElapsedTimeText(milliseconds((24 * 3600 + 3725) * 1000LL)), "01:02:05");
}

}  // namespace
}  // namespace velquor
