// Runs the player as a child process for whole-program tests.
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

namespace shelltest {

struct ProcessResult {
  bool exited = false;    // ended by itself
  int exitCode = -1;
  int signal = 0;         // the signal that ended it, 0 when none
  bool timedOut = false;  // killed after the time-out
};

// Extra environment entries "NAME=value" are added to the current environment.
pid_t StartProcess(const std::vector<std::string>& args, const std::vector<std::string>& env = {});
// Waits up to timeoutMs, then kills the child.
ProcessResult WaitProcess(pid_t pid, int timeoutMs);
ProcessResult RunProcess(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                         int timeoutMs = 20000);
bool ProgramExists(const char* name);

}  // namespace shelltest
