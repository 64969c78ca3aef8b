// The local date and time as the files store it: eight 16-bit fields in the
// order year, month, day of week, day, hour, minute, second, milliseconds.
#pragma once
#include <cstdint>

struct SystemTime {
  std::int16_t wYear = 0;
  std::int16_t wMonth = 0;
  std::int16_t wDayOfWeek = 0;
  std::int16_t wDay = 0;
  std::int16_t wHour = 0;
  std::int16_t wMinute = 0;
  std::int16_t wSecond = 0;
  std::int16_t wMilliseconds = 0;

  bool operator==(const SystemTime&) const = default;
};
static_assert(sizeof(SystemTime) == 16, "SystemTime is stored as 16 bytes");

// The current local time (all eight fields filled). MORVANE_TEST_LOCAL_TIME
// ("YYYY-MM-DD hh:mm:ss") fixes it, so that runs save the same times.
SystemTime GetLocalSystemTime();

// The day of the week of a date (0 Sunday .. 6 Saturday).
int DayOfWeek(int year, int month, int day);
