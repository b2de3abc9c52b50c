/*
 * Turns time points and durations into the text of log lines, in the regional forms of the
 * process. ToLocal splits a time point into local calendar fields; DateTimeText puts these back
 * into a tm and formats date and time, while ElapsedTimeText passes a duration off as a time of
 * day. Both format through the one locale that TimeLocale keeps.
 */
#include "integration/log/date_time_text.h"

#include <langinfo.h>
#include <locale.h>

#include <ctime>

namespace velquor {
namespace {

locale_t TimeLocale() {
  // Read once per process: the service's log lines keep the regional forms it started with.
  static const locale_t locale = [] {
    locale_t l = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    // An environment naming a locale that is not installed falls back to the plain C forms.
    return l ? l : newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
  }();
  return locale;
}

std::string Format(const char* item_format, const std::tm& tm) {
  char buffer[256];
  const size_t n = strftime_l(buffer, sizeof buffer, item_format, &tm, TimeLocale());
  return std::string(buffer, n);
}

std::string ShortDate(const std::tm& tm) { return Format(nl_langinfo_l(D_FMT, TimeLocale()), tm); }
std::string LongTime(const std::tm& tm) { return Format(nl_langinfo_l(T_FMT, TimeLocale()), tm); }

}  // namespace

LocalDateTime ToLocal(TimePoint when) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch());
  auto seconds = static_cast<std::time_t>(ms.count() / 1000);
  int millisecond = static_cast<int>(ms.count() % 1000);
  // Division rounds towards zero, so times before 1970 need a borrow: -1500 ms gives -1 s and -500
  // ms, corrected to -2 s and 500 ms.
  if (millisecond < 0) {
    millisecond += 1000;
    --seconds;
  }
  std::tm tm{};
  localtime_r(&seconds, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
          millisecond};
}

std::string DateTimeText(TimePoint when) {
  const LocalDateTime local = ToLocal(when);
  std::tm tm{};
  tm.tm_year = local.year - 1900;
  tm.tm_mon = local.month - 1;
  tm.tm_mday = local.day;
  tm.tm_hour = local.hour;
  tm.tm_min = local.minute;
  tm.tm_sec = local.second;
  std::time_t t = timegm(&tm);  // only to fill tm_wday and tm_yday for formats that use them
  gmtime_r(&t, &tm);
  const bool midnight =
      local.hour == 0 && local.minute == 0 && local.second == 0 && local.millisecond == 0;
  if (midnight) return ShortDate(tm);
  return ShortDate(tm) + " " + LongTime(tm);
}

std::string ElapsedTimeText(std::chrono::milliseconds elapsed) {
  long long seconds = elapsed.count() / 1000;
  if (seconds < 0) seconds = 0;
  // For example, 90061 s leaves 3661 s, shown as 1 hour, 1 minute and 1 second.
  seconds %= 24 * 3600;
  std::tm tm{};
  tm.tm_year = 70;
  tm.tm_mday = 1;
  tm.tm_hour = static_cast<int>(seconds / 3600);
  tm.tm_min = static_cast<int>(seconds / 60 % 60);
  tm.tm_sec = static_cast<int>(seconds % 60);
  return LongTime(tm);
}

}  // namespace velquor
