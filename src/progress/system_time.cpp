/*
 * Supplies the local date and time in the files' eight-field form, either from the system clock or
 * from a fixed value an environment variable gives, and computes the day of the week of a date.
 */
#include "progress/system_time.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

SystemTime RealLocalTime() {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  // The milliseconds are the remainder of the same instant's epoch count, so they agree with the
  // seconds above.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  localtime_r(&t, &tm);
  SystemTime st;
  st.wYear = static_cast<std::int16_t>(tm.tm_year + 1900);
  st.wMonth = static_cast<std::int16_t>(tm.tm_mon + 1);
  st.wDayOfWeek = static_cast<std::int16_t>(tm.tm_wday);
  st.wDay = static_cast<std::int16_t>(tm.tm_mday);
  st.wHour = static_cast<std::int16_t>(tm.tm_hour);
  st.wMinute = static_cast<std::int16_t>(tm.tm_min);
  st.wSecond = static_cast<std::int16_t>(tm.tm_sec);
  // A negative remainder, which occurs for instants before the epoch, is clamped to 0.
  st.wMilliseconds = static_cast<std::int16_t>(ms < 0 ? 0 : ms);
  return st;
}

}  // namespace

// The fixed time MORVANE_TEST_LOCAL_TIME names; false when unset or not a
// valid date and time.
static bool FixedLocalTime(SystemTime& st) {
  const char* text = std::getenv("MORVANE_TEST_LOCAL_TIME");
  if (!text || !*text) return false;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char end = 0;
  // The trailing %c turns any text after the seconds into a seventh conversion, so only exactly
  // six fields are accepted.
  if (std::sscanf(text, "%d-%d-%d %d:%d:%d%c", &y, &mo, &d, &h, &mi, &s, &end) != 6) return false;
  const std::chrono::year_month_day date{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(mo)},
                                         std::chrono::day{static_cast<unsigned>(d)}};
  // The year range keeps the value within the 16-bit field, and date.ok() rejects impossible days
  // such as day 31 of a 30-day month.
  if (y < 1601 || y > 30827 || !date.ok() || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) return false;
  st.wYear = static_cast<std::int16_t>(y);
  st.wMonth = static_cast<std::int16_t>(mo);
  // The text gives no weekday, so it is computed from the date.
  st.wDayOfWeek = static_cast<std::int16_t>(DayOfWeek(y, mo, d));
  st.wDay = static_cast<std::int16_t>(d);
  st.wHour = static_cast<std::int16_t>(h);
  st.wMinute = static_cast<std::int16_t>(mi);
  st.wSecond = static_cast<std::int16_t>(s);
  // Milliseconds are fixed at 0 so that repeated runs store identical times.
  st.wMilliseconds = 0;
  return true;
}

SystemTime GetLocalSystemTime() {
  SystemTime st;
  if (FixedLocalTime(st)) return st;
  return RealLocalTime();
}

int DayOfWeek(int year, int month, int day) {
  const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                         std::chrono::day{static_cast<unsigned>(day)}};
  // c_encoding counts from 0 for Sunday to 6 for Saturday.
  return static_cast<int>(std::chrono::weekday{std::chrono::sys_days{date}}.c_encoding());
}
