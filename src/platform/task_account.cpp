#include "platform/task_account.h"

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
  if (std::sscanf(ProcLine(task + "/schedstat").c_str(), "%lld %lld", &run, &ready) == 2) {
    t.counted = true;
    t.runNs = run;
    t.readyNs = ready;
  }
  // The state comes after the name, which ends at the last ')'.
  const std::string stat = ProcLine(task + "/stat");
  const std::size_t end = stat.rfind(')');
  if (end != std::string::npos && end + 2 < stat.size()) t.state = stat[end + 2];
  return t;
}

}  // namespace platform
