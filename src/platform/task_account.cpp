/*
 * Reads per-thread scheduler figures from /proc and turns repeated readings into a judgement of
 * progress. ReadTaskAccount parses one task folder, and ProcessWorkLook sums it over every task of
 * a process. WorkWatch::Look compares each new look with the one kept at the last sign.
 */
#include "platform/task_account.h"

#include <dirent.h>

#include <cstdio>

namespace platform {
namespace {

// The first line of a small file of /proc; empty when it cannot be read.
std::string ProcLine(const std::string& path) {
  std::string line;
  if (std::FILE* f = std::fopen(path.c_str(), "r")) {
    char buf[512];
    if (std::fgets(buf, sizeof buf, f)) line = buf;
    std::fclose(f);
  }
  return line;
}

}  // namespace

TaskAccount ReadTaskAccount(const std::string& task) {
  TaskAccount t;
  long long run = 0, ready = 0;
  // Fewer than two numbers leave counted false.
  if (std::sscanf(ProcLine(task + "/schedstat").c_str(), "%lld %lld", &run, &ready) == 2) {
    t.counted = true;
    t.runNs = run;
    t.readyNs = ready;
  }
  // The state comes after the name, which ends at the last ')'.
  const std::string stat = ProcLine(task + "/stat");
  const std::size_t end = stat.rfind(')');
  // "123 (a b) S 1" gives S: the state is one space after the last ')'.
  if (end != std::string::npos && end + 2 < stat.size()) t.state = stat[end + 2];
  return t;
}

WorkLook ProcessWorkLook(pid_t pid) {
  WorkLook w;
  const std::string tasks = "/proc/" + std::to_string(static_cast<long>(pid)) + "/task";
  DIR* dir = ::opendir(tasks.c_str());
  if (!dir) return w;
  while (const dirent* e = ::readdir(dir)) {
    // Skips "." and "..".
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    const TaskAccount t = ReadTaskAccount(tasks + "/" + e->d_name);
    if (t.counted) w.workedNs += t.runNs + t.readyNs;
    if (BusyState(t.state)) w.busy = true;
  }
  ::closedir(dir);
  return w;
}

bool WorkWatch::Look(const WorkLook& now, Clock::time_point at) {
  // m_seen moves only on a sign, so slow work adds up across looks until it reaches m_signNs.
  const bool sign = now.marks != m_seen.marks || (now.busy && m_wasBusy) || now.workedNs - m_seen.workedNs >= m_signNs;
  m_wasBusy = now.busy;
  if (!sign) return false;
  m_seen = now;
  m_lastSign = at;
  return true;
}

}  // namespace platform
