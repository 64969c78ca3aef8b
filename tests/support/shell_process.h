// Runs the player as a child process for whole-program tests.
#pragma once
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace shelltest {

struct ProcessResult {
  bool exited = false;    // ended by itself
  int exitCode = -1;
  int signal = 0;         // the signal that ended it, 0 when none
  bool timedOut = false;  // killed after the time-out
  int elapsedMs = 0;      // wall time of the run, where the runner measured it
};

// Extra environment entries "NAME=value" are added to the current environment.
// With errFile, the child's standard error goes to that file.
pid_t StartProcess(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                   const std::string& errFile = {});
// Waits up to timeoutMs, then kills the child.
ProcessResult WaitProcess(pid_t pid, int timeoutMs);
// True (with how it ended) once the child has ended; false while it runs.
bool ProcessEnded(pid_t pid, ProcessResult& out);
// Kills the child and waits for it; out tells it timed out.
void KillProcess(pid_t pid, ProcessResult& out);
ProcessResult RunProcess(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                         int timeoutMs = 20000);
// RunProcess keeping what the child wrote to standard error in *err.
ProcessResult RunProcessWithStderr(const std::vector<std::string>& args, const std::vector<std::string>& env,
                                   int timeoutMs, std::string* err);
bool ProgramExists(const char* name);

// A program run in the folder `cwd`, with what it wrote to standard output
// and error (kept in `logs`, apart from that folder).
struct RunOutput {
  ProcessResult result;
  std::string out, err;
};
RunOutput RunInFolder(const std::string& program, const std::filesystem::path& cwd, const std::filesystem::path& logs,
                      const std::vector<std::string>& args, const std::vector<std::string>& env, int timeoutMs);

// An X server of its own for a windowed run: Xvfb on the first free display
// (the server picks it, so several tests can start one at once), with one
// screen "WxHxDEPTH"; stopped when this object ends.
class XvfbServer {
 public:
  explicit XvfbServer(const std::string& screen);
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;
  bool Ok() const { return !m_display.empty(); }
  // "DISPLAY=:N" for the environment of a run.
  std::string DisplayEnv() const { return "DISPLAY=:" + m_display; }
  // The environment of a window run on this server: its display, SDL's
  // software renderer drawing straight to the window (no emulated GL drawing
  // each frame again), no leak check (the display libraries keep memory to
  // the end; the headless runs check our own), then `more`.
  std::vector<std::string> WindowEnv(std::vector<std::string> more) const;
  // Ends the server with the signal, as a crash or the end of a session
  // would, and waits for it: its clients' connections break.
  void Kill(int signal);

 private:
  pid_t m_pid = -1;
  std::string m_display;
};

// Shell functions for the driver scripts of window runs (xdotool), so that a
// driver waits for what the game does rather than for a fixed time a busy
// machine may not give it. Each waits at most SECONDS (60 when left out) and
// then goes on, so that the check after it says what was missing.
//   wait_line FILE REGEX [SECONDS]     a line of FILE matches REGEX (grep -E)
//   wait_more FILE REGEX N [SECONDS]   N lines matching REGEX more than now
//   wait_frame TRACE N [SECONDS]       the --trace shows frame N or a later
//                                      one shown at a refresh of the display
//   wait_size WINDOW W H [SECONDS]     the X window is W x H
std::string DriverWaits();

}  // namespace shelltest
