// What the kernel tells of one thread (a task of /proc): the time it has
// run on a processor and waited, ready to run, for one, and its state now.
// The shutdown waits read it to tell a thread that works toward its end
// from one that is stuck; one watch does that for both (a thread of this
// program asked to stop, a second start's holder asked to end).
#pragma once
#include <sys/types.h>

#include <chrono>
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

// One look at the work of a thread, or of all the threads of a process.
struct WorkLook {
  // Nanoseconds run or waited ready to run, in all so far.
  std::int64_t workedNs = 0;
  // Whether a thread is running or ready to run now, or inside a disk wait
  // (a save that a slow or busy disk holds in its write is on its way).
  bool busy = false;
  // A count of progress the caller keeps besides (how often a thread looked
  // at its stop request); any change is a sign of work.
  std::uint64_t marks = 0;
};

// Whether a task state counts as busy in a look.
inline bool BusyState(char state) { return state == 'R' || state == 'D'; }

// The look at a whole process (every task of /proc/PID/task); an empty look
// when it cannot be read.
WorkLook ProcessWorkLook(pid_t pid);

// Tells from repeated looks whether what is watched still works toward its
// end: a sign of work is a change of its marks, signNs of work since the
// last sign, or busy at two looks in a row (the system counts the time a
// thread waits for a processor only once it gets one, and a thread that only
// wakes now and then to poll is seldom found busy twice). The caller keeps
// its own bounds: how long without a sign it waits, and how long at most.
class WorkWatch {
 public:
  using Clock = std::chrono::steady_clock;
  WorkWatch(const WorkLook& first, std::int64_t signNs, Clock::time_point at = Clock::now())
      : m_seen(first), m_signNs(signNs), m_lastSign(at) {}
  // Takes a look; true when it shows a sign of work.
  bool Look(const WorkLook& now, Clock::time_point at = Clock::now());
  // The time since the last sign of work.
  Clock::duration Quiet(Clock::time_point at = Clock::now()) const { return at - m_lastSign; }
  // Time the caller spent on its own does not count as a time without a sign.
  void Excuse(Clock::duration spent) { m_lastSign += spent; }

 private:
  WorkLook m_seen;
  std::int64_t m_signNs;
  Clock::time_point m_lastSign;
  bool m_wasBusy = false;
};

}  // namespace platform
