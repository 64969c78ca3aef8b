#include "platform/single_instance.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/task_account.h"
#include "platform/text.h"

namespace platform {

namespace {

std::string ModeText(mode_t mode) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode & 07777));
  return buf;
}

// Opens the runtime folder (a descriptor, so that nothing can swap it between
// the check and the use). -1 with the reason in *why when it cannot be trusted.
int OpenRuntimeFolder(std::string* path, std::string* why) {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && *xdg) {
    // The session's own runtime folder.
    *path = xdg;
    int fd = ::open(xdg, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) *why = "cannot open the runtime folder " + *path + ": " + std::strerror(errno);
    return fd;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp && *tmp ? tmp : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  *path = base + "/morvane-runtime-" + std::to_string(static_cast<long>(::getuid()));
  if (::mkdir(path->c_str(), 0700) != 0 && errno != EEXIST) {
    *why = "cannot make the runtime folder " + *path + ": " + std::strerror(errno);
    return -1;
  }
  int fd = ::open(path->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    *why = errno == ELOOP || errno == ENOTDIR ? "the runtime folder " + *path + " is a link or not a folder"
                                              : "cannot open the runtime folder " + *path + ": " + std::strerror(errno);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
    *why = "the runtime folder " + *path + " is not private to this user (owner " +
           std::to_string(static_cast<long>(st.st_uid)) + ", mode " + ModeText(st.st_mode) + ")";
    ::close(fd);
    return -1;
  }
  return fd;
}

// The owner (real and effective user) of a running process, from /proc.
bool ProcessOfThisUser(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(static_cast<long>(pid)) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Uid:", 0) != 0) continue;
    std::istringstream in(line.substr(4));
    long real = -1, effective = -1;
    in >> real >> effective;
    return real == static_cast<long>(::getuid()) && effective == static_cast<long>(::getuid());
  }
  return false;
}

// Whether a process has a handler of its own for the signal now (the
// kernel's account of its signals).
bool CatchesSignal(pid_t pid, int sig) {
  std::ifstream status("/proc/" + std::to_string(static_cast<long>(pid)) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) != 0) continue;
    const unsigned long long caught = std::strtoull(line.c_str() + 7, nullptr, 16);
    return ((caught >> (sig - 1)) & 1) != 0;
  }
  return false;
}

// Whether a running process runs the same program file as this one.
bool ProcessOfThisProgram(pid_t pid) {
  struct stat mine {}, theirs {};
  const std::string exe = "/proc/" + std::to_string(static_cast<long>(pid)) + "/exe";
  return ::stat("/proc/self/exe", &mine) == 0 && ::stat(exe.c_str(), &theirs) == 0 && mine.st_dev == theirs.st_dev &&
         mine.st_ino == theirs.st_ino;
}

int PidfdOpen(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  errno = ENOSYS;
  return -1;
#endif
}

// Signals the process behind a process descriptor (it cannot have been
// replaced by another one with the same number), else by its number.
bool SendSignal(int pidfd, pid_t pid, int sig) {
#ifdef SYS_pidfd_send_signal
  if (pidfd >= 0) return ::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0) == 0 || errno == ESRCH;
#endif
  return ::kill(pid, sig) == 0 || errno == ESRCH;
}

// Waits up to ms for the process to end; true when it has.
bool WaitEnded(int pidfd, pid_t pid, int ms) {
  if (pidfd >= 0) {
    struct pollfd p {pidfd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
  }
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (::kill(pid, 0) == 0) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Waits for a process asked to end while it works toward its end: true once
// it has ended; false when it showed no sign of work for quietMs (stopped,
// or blocked for good), or is still there after longestMs. A millisecond of
// work by any of its threads is a sign.
bool WaitEndedWhileWorking(int pidfd, pid_t pid, int quietMs, int longestMs) {
  using Clock = std::chrono::steady_clock;
  const auto giveUp = Clock::now() + std::chrono::milliseconds(longestMs);
  WorkWatch watch(ProcessWorkLook(pid), 1000000);
  for (;;) {
    if (WaitEnded(pidfd, pid, 5)) return true;
    const auto now = Clock::now();
    watch.Look(ProcessWorkLook(pid), now);
    if (watch.Quiet(now) >= std::chrono::milliseconds(quietMs) || now >= giveUp) return false;
  }
}

}  // namespace

SingleInstance::SingleInstance(const std::string& name) : m_name(SjisToUtf8(name) + ".lock") {}

SingleInstance::~SingleInstance() { Release(); }

bool SingleInstance::Open() {
  std::string folder;
  int dir = OpenRuntimeFolder(&folder, &m_problem);
  if (dir < 0) return false;
  m_path = folder + "/" + m_name;
  // A link in place of the lock file is never followed: its target would be
  // written to and cut short.
  int fd = ::openat(dir, m_name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  const int err = errno;
  ::close(dir);
  if (fd < 0) {
    m_problem = err == ELOOP ? "the lock file " + m_path + " is a link"
                             : "cannot open the lock file " + m_path + ": " + std::strerror(err);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid() || st.st_nlink != 1) {
    m_problem = "the lock file " + m_path + " is not a plain file of this user";
    ::close(fd);
    return false;
  }
  m_fd = fd;
  return true;
}

bool SingleInstance::Acquire() {
  if (m_held) return true;
  if (m_fd < 0 && (!m_problem.empty() || !Open())) return true;  // nothing can guard: go on as the only instance
  if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) return false;
  // A record lock on the same file as well: through it the kernel names the
  // holder's process to a second start (F_GETLK); the file lock above is the
  // one that keeps two instances apart. A player takes the record lock only
  // while it holds the file lock and lets it go first, so a record lock that
  // is in the way now belongs to some other program. The file lock is kept
  // all the same (no stranger turns the single instance off): only the
  // naming falls back, a second start names nobody (a holder it cannot name
  // as this program run by this user is never ended).
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  if (::fcntl(m_fd, F_SETLK, &fl) != 0) {
    const int err = errno;
    m_problem = err == EACCES || err == EAGAIN
                    ? "the lock file " + m_path + " is locked by another program: a second start cannot name this one"
                    : "cannot lock the lock file " + m_path + " for naming this instance: " + std::strerror(err);
  }
  m_held = true;
  // The previous holder's record is stale now: this process holds it.
  WriteRecord(false);
  return true;
}

void SingleInstance::WriteRecord(bool window) {
  if (!m_held || m_fd < 0) return;
  std::string text = std::to_string(static_cast<long>(::getpid()));
  if (window) text += " window";
  // A player catches SIGTERM and ends in order on it, unless its starter
  // had it ignored: such a player is marked, so that a second start does
  // not take it for one that is ending on a SIGTERM already (it takes the
  // first one and then no longer catches it).
  struct sigaction term {};
  if (::sigaction(SIGTERM, nullptr, &term) == 0 && term.sa_handler == SIG_IGN) text += " sigterm-ignored";
  if (::ftruncate(m_fd, 0) != 0) return;
  if (::pwrite(m_fd, text.data(), text.size(), 0) < 0) return;
}

void SingleInstance::PublishPid() { WriteRecord(true); }

pid_t SingleInstance::HolderPid() const {
  if (m_fd < 0 || m_held) return 0;
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  if (::fcntl(m_fd, F_GETLK, &fl) != 0 || fl.l_type == F_UNLCK || fl.l_pid <= 0) return 0;
  // Only a player of this user is named: a record lock that any other
  // program holds is no running instance.
  return ProcessOfThisUser(fl.l_pid) && ProcessOfThisProgram(fl.l_pid) ? fl.l_pid : 0;
}

bool SingleInstance::HolderHasWindow() const { return RecordHas("window"); }

bool SingleInstance::RecordHas(const char* word) const {
  if (m_fd < 0) return false;
  char buf[64] = {};
  ssize_t n = ::pread(m_fd, buf, sizeof buf - 1, 0);
  if (n <= 0) return false;
  // The process id, then the words.
  std::istringstream in(std::string(buf, static_cast<std::size_t>(n)));
  std::string token;
  in >> token;
  while (in >> token) {
    if (token == word) return true;
  }
  return false;
}

SingleInstance::EndResult SingleInstance::EndHolder(int waitMs, int markWaitMs, int endWaitMs) {
  if (m_held || m_fd < 0) return EndResult::Ended;
  using Clock = std::chrono::steady_clock;
  // A player names itself (the record lock) right after it takes the file
  // lock; a holder that stays unnamed longer than this is another program.
  constexpr auto kNamingWait = std::chrono::milliseconds(200);
  const auto markUntil = Clock::now() + std::chrono::milliseconds(markWaitMs);
  auto unnamedSince = Clock::now();
  pid_t pid = 0;
  for (;;) {
    // A holder that has ended has freed the lock: take it and go on.
    if (Acquire()) return EndResult::Ended;
    const auto now = Clock::now();
    pid = HolderPid();
    if (pid <= 0 || pid == ::getpid()) {
      // A holder that cannot be named (another program, with a file lock,
      // a record lock or both, whatever the file says of a window) is never
      // passed over: going on without the lock would let two players run.
      if (now - unnamedSince >= kNamingWait) return EndResult::Failed;
    } else {
      unnamedSince = now;
      if (HolderHasWindow()) break;
      // A player still starting holds the lock before its window exists:
      // it is given a while to show its window (then it is ended) or to end.
      // One that shows none in that time is not ended and not run beside.
      if (now >= markUntil) return EndResult::Failed;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const int pidfd = PidfdOpen(pid);
  const int openError = pidfd < 0 ? errno : 0;
  // With the descriptor open, the holder is checked again: the descriptor
  // then names the very process that holds the lock.
  EndResult result = EndResult::Failed;
  if (HolderPid() != pid) {
    result = EndResult::Ended;  // it ended meanwhile
  } else if ((pidfd >= 0 || openError == ENOSYS) && ProcessOfThisUser(pid) && ProcessOfThisProgram(pid) &&
             RecordHas("sigterm-ignored")) {
    // A player whose starter had SIGTERM ignored cannot be asked to end: it
    // is ended at once, as the system ends a running instance.
    SendSignal(pidfd, pid, SIGKILL);
    WaitEnded(pidfd, pid, waitMs);
    result = EndResult::Ended;
  } else if ((pidfd >= 0 || openError == ENOSYS) && ProcessOfThisUser(pid) && ProcessOfThisProgram(pid) &&
             (!CatchesSignal(pid, SIGTERM) || SendSignal(pidfd, pid, SIGTERM))) {
    // Asked to end, the holder ends in order: it meets its workers and
    // writes the saves of its end, which takes seconds on a busy machine.
    // A player takes its first SIGTERM and then leaves the next to the
    // default action (a second one ends it at once): one that no longer
    // catches it is ending on one already (another second start's "Yes",
    // a user's), and is not sent another that would end it without its
    // saves. It is waited for while it works toward that end; one that
    // shows no sign of work (held still, blocked) is killed, and so is one
    // still there at the longest wait.
    if (!WaitEndedWhileWorking(pidfd, pid, waitMs, endWaitMs)) {
      SendSignal(pidfd, pid, SIGKILL);
      WaitEnded(pidfd, pid, waitMs);
    }
    result = EndResult::Ended;
  }
  if (pidfd >= 0) ::close(pidfd);
  if (result != EndResult::Ended) return result;
  // Retake the lock once it is free (the kernel frees it with the process).
  // Whoever took it meanwhile runs on: this start gives way.
  auto until = Clock::now() + std::chrono::milliseconds(waitMs);
  while (!Acquire()) {
    if (Clock::now() >= until) return EndResult::Failed;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return EndResult::Ended;
}

void SingleInstance::Release() {
  if (m_fd >= 0) {
    if (m_held) {
      if (::ftruncate(m_fd, 0) != 0) {
      }
      // The record lock goes before the file lock: whoever takes the file
      // lock next finds no record lock of ours in its way.
      struct flock fl {};
      fl.l_type = F_UNLCK;
      fl.l_whence = SEEK_SET;
      ::fcntl(m_fd, F_SETLK, &fl);
      ::flock(m_fd, LOCK_UN);
    }
    ::close(m_fd);
  }
  m_fd = -1;
  m_held = false;
}

}  // namespace platform
