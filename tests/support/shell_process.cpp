/*
 * Starts, waits for and kills child processes through posix_spawn and waitpid for whole-program
 * tests, and runs an Xvfb server for them. StartProcess builds the child's environment from the
 * parent's, letting given NAME=value entries replace same-named ones, and can send the child's
 * stderr to a file. WaitProcess, ProcessEnded and KillProcess reap the child and fill a
 * ProcessResult, so each pid is reported by only one of them. RunProcessWithStderr and RunInFolder
 * combine these and read output back from files; XvfbServer learns its display number through a
 * pipe and is ended by Kill or its destructor.
 */
#include "tests/support/shell_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <cstring>
#include <thread>

extern char** environ;

namespace shelltest {

pid_t StartProcess(const std::vector<std::string>& args, const std::vector<std::string>& env,
                   const std::string& errFile) {
  std::vector<std::string> envStrings;
  // An inherited entry is dropped when it starts with an added entry's NAME= part; the added
  // entries go at the end, so PATH=x replaces PATH.
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    bool replaced = false;
    for (const auto& add : env) {
      auto eq = add.find('=');
      if (entry.compare(0, eq + 1, add, 0, eq + 1) == 0) replaced = true;
    }
    if (!replaced) envStrings.push_back(entry);
  }
  for (const auto& add : env) envStrings.push_back(add);
  std::vector<char*> argv, envp;
  // These pointers point into args and envStrings, which outlive the spawn call.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's descriptor 2 is opened on errFile, created or truncated with mode 0644; without
  // errFile it inherits the parent's stderr.
  if (!errFile.empty()) posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // posix_spawnp searches PATH for argv[0]; failing to start gives -1, which WaitProcess,
  // ProcessEnded and KillProcess each treat as nothing to wait for.
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

ProcessResult WaitProcess(pid_t pid, int timeoutMs) {
  ProcessResult r;
  if (pid <= 0) return r;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  for (;;) {
    // Polls every 5 ms without blocking until the child ends or the deadline passes.
    pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == pid) break;
    if (std::chrono::steady_clock::now() > until) {
      // On timeout the child is killed and then reaped with a blocking wait.
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      r.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(status)) {
    // A timed-out child is never reported as exited, even when its status holds an exit code.
    r.exited = !r.timedOut;
    r.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    r.signal = WTERMSIG(status);
  }
  return r;
}

namespace {
// Decodes as WaitProcess does: exited only when not timed out, or the signal number when a signal
// ended the child.
void Decode(int status, ProcessResult& r) {
  if (WIFEXITED(status)) {
    r.exited = !r.timedOut;
    r.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    r.signal = WTERMSIG(status);
  }
}
}  // namespace

bool ProcessEnded(pid_t pid, ProcessResult& out) {
  out = ProcessResult{};
  if (pid <= 0) return true;
  int status = 0;
  // A child still running returns false; once ended it is reaped, so a later call for the same pid
  // cannot see it again.
  if (waitpid(pid, &status, WNOHANG) != pid) return false;
  Decode(status, out);
  return true;
}

void KillProcess(pid_t pid, ProcessResult& out) {
  out = ProcessResult{};
  if (pid <= 0) return;
  int status = 0;
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  // timedOut is set before decoding so the killed child never reads as exited.
  out.timedOut = true;
  Decode(status, out);
}

ProcessResult RunProcess(const std::vector<std::string>& args, const std::vector<std::string>& env, int timeoutMs) {
  return WaitProcess(StartProcess(args, env), timeoutMs);
}

ProcessResult RunProcessWithStderr(const std::vector<std::string>& args, const std::vector<std::string>& env,
                                   int timeoutMs, std::string* err) {
  // mkstemp creates the file and fills in the X's; its descriptor is closed at once because the
  // child reopens the path itself.
  char path[] = "/tmp/morvane-stderr-XXXXXX";
  const int fd = mkstemp(path);
  if (fd >= 0) close(fd);
  // If no temporary file could be made, the child keeps the parent's stderr and err ends up empty.
  ProcessResult r = WaitProcess(StartProcess(args, env, fd >= 0 ? path : ""), timeoutMs);
  if (err) err->clear();
  if (fd >= 0) {
    if (FILE* f = std::fopen(path, "rb")) {
      char buf[4096];
      std::size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        if (err) err->append(buf, n);
      std::fclose(f);
    }
    // The file is removed once read, whether or not err was given.
    unlink(path);
  }
  return r;
}

bool ProgramExists(const char* name) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string p(path);
  std::size_t pos = 0;
  // Each colon-separated PATH entry is tried in order, empty ones skipped; the loop ends after the
  // entry following the last colon.
  while (pos <= p.size()) {
    std::size_t colon = p.find(':', pos);
    std::string dir = p.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    if (colon == std::string::npos) break;
    pos = colon + 1;
  }
  return false;
}

XvfbServer::XvfbServer(const std::string& screen) {
  int fds[2];
  // The pipe is close-on-exec, so only the copy duplicated onto descriptor 3 reaches Xvfb.
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  // The server writes its display number to descriptor 3 once it listens.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // -noreset: a server resets when its last client leaves and drops a
  // connection that comes meanwhile; a screenshot or xdotool call ending as
  // a player opens the display would make that player find no display.
  std::vector<std::string> args = {"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int spawned = posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end so that a read sees end of file if the server exits without
  // writing.
  close(fds[1]);
  if (spawned != 0) {
    m_pid = -1;
    close(fds[0]);
    return;
  }
  std::string number;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Reads one byte at a time, waiting up to 100 ms for each, until a newline, end of file or 20
  // seconds.
  while (std::chrono::steady_clock::now() < until) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  // Only an all-digit answer is kept, so an empty or partial read leaves m_display unset.
  if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos) m_display = number;
}

std::vector<std::string> XvfbServer::WindowEnv(std::vector<std::string> more) const {
  // The given entries follow these four, and StartProcess lets each of them replace an inherited
  // entry of the same name.
  more.insert(more.begin(), {DisplayEnv(), "SDL_RENDER_DRIVER=software", "SDL_FRAMEBUFFER_ACCELERATION=0",
                             "LSAN_OPTIONS=detect_leaks=0"});
  return more;
}

void XvfbServer::Kill(int signal) {
  if (m_pid <= 0) return;
  kill(m_pid, signal);
  // Setting m_pid to -1 afterwards keeps the destructor from signalling the server again.
  ProcessResult r = WaitProcess(m_pid, 10000);
  (void)r;
  m_pid = -1;
}

XvfbServer::~XvfbServer() {
  if (m_pid <= 0) return;
  kill(m_pid, SIGTERM);
  // WaitProcess kills the server with SIGKILL if it has not ended within 5 seconds of SIGTERM.
  ProcessResult r = WaitProcess(m_pid, 5000);
  (void)r;
}

std::string DriverWaits() {
  // Shell functions for driver scripts: a timeout argument in seconds becomes 20 polls a second,
  // so the default 60 gives 1200 tries of 0.05 s; wait_line waits for a regex in a file, wait_more
  // for $3 more matching lines than now, wait_frame for a "shown N" line with N at least $2,
  // wait_size for a window's geometry to match.
  return "_tries() { echo $(( ${1:-60} * 20 )); }\n"
         "wait_line() { _t=$(_tries $3); until grep -Eq \"$2\" \"$1\" 2>/dev/null || [ $_t -le 0 ]; do "
         "sleep 0.05; _t=$((_t - 1)); done; }\n"
         "count_lines() { _c=$(grep -Ec \"$2\" \"$1\" 2>/dev/null); echo \"${_c:-0}\"; }\n"
         "wait_more() { _w=$(( $(count_lines \"$1\" \"$2\") + $3 )); _t=$(_tries $4); "
         "while [ \"$(count_lines \"$1\" \"$2\")\" -lt $_w ] && [ $_t -gt 0 ]; do sleep 0.05; _t=$((_t - 1)); done; }\n"
         "wait_frame() { _t=$(_tries $3); until awk -v n=\"$2\" '$1 == \"shown\" && $2 + 0 >= n + 0 { f = 1 } "
         "END { exit !f }' \"$1\" 2>/dev/null || [ $_t -le 0 ]; do sleep 0.05; _t=$((_t - 1)); done; }\n"
         "wait_size() { _t=$(_tries $4); while [ $_t -gt 0 ]; do eval $(xdotool getwindowgeometry --shell \"$1\"); "
         "[ \"$WIDTH $HEIGHT\" = \"$2 $3\" ] && break; sleep 0.05; _t=$((_t - 1)); done; }\n";
}

RunOutput RunInFolder(const std::string& program, const std::filesystem::path& cwd, const std::filesystem::path& logs,
                      const std::vector<std::string>& args, const std::vector<std::string>& env, int timeoutMs) {
  // The folder and log paths are positional parameters, not script text, so spaces need no
  // escaping; after shift 3 the program and its arguments remain, and exec makes the program
  // itself the child killed on timeout. The logs folder must already exist, as the shell's
  // redirection does not create it.
  std::vector<std::string> cmd = {"/bin/sh", "-c", "cd \"$1\" && out=$2 && err=$3 && shift 3 && exec \"$@\" >\"$out\" 2>\"$err\"",
                                  "sh", cwd.string(), (logs / "out").string(), (logs / "err").string(), program};
  cmd.insert(cmd.end(), args.begin(), args.end());
  RunOutput r;
  r.result = RunProcess(cmd, env, timeoutMs);
  // Both files are read back whatever the result; a file that was never created reads as empty.
  for (auto [file, text] : {std::pair{"out", &r.out}, std::pair{"err", &r.err}}) {
    std::ifstream in(logs / file, std::ios::binary);
    text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return r;
}

}  // namespace shelltest
