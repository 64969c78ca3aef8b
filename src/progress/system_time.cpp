#include "progress/system_time.h"

#include <chrono>
#include <ctime>
#include <mutex>

namespace {

std::mutex g_timeMutex;
std::function<SystemTime()> g_timeSource;

SystemTime RealLocalTime() {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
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
  st.wMilliseconds = static_cast<std::int16_t>(ms < 0 ? 0 : ms);
  return st;
}

}  // namespace

SystemTime GetLocalSystemTime() {
  std::function<SystemTime()> source;
  {
    std::lock_guard lock(g_timeMutex);
    source = g_timeSource;
  }
  return source ? source() : RealLocalTime();
}

void SetLocalTimeSource(std::function<SystemTime()> source) {
  std::lock_guard lock(g_timeMutex);
  g_timeSource = std::move(source);
}
