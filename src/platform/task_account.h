// What the kernel tells of one thread (a task of /proc): the time it has
// run on a processor and waited, ready to run, for one, and its state now.
// The shutdown waits read it to tell a thread that works toward its end
// from one that is stuck.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

struct TaskAccount {
  // Whether the scheduler's account of the times could be read.
  bool counted = false;
  // Nanoseconds on a processor and ready, waiting for one (a thread asleep
  // or blocked adds to neither).
  std::int64_t runNs = 0;
  std::int64_t readyNs = 0;
  // 'R' running or ready to run, 'S' asleep or blocked, 'D' in a disk
  // wait, ...; '?' when it cannot be read.
  char state = '?';
};

// The account of the task whose folder is `task` ("/proc/PID/task/TID").
TaskAccount ReadTaskAccount(const std::string& task);

}  // namespace platform
