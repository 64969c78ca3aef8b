#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/text.h"

namespace platform {

std::string RuntimeFolder() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && *xdg) return xdg;
  std::string dir = "/tmp/morvane-runtime-" + std::to_string(static_cast<long>(getuid()));
  ::mkdir(dir.c_str(), 0700);
  return dir;
}

SingleInstance::SingleInstance(const std::string& name)
    : m_path(RuntimeFolder() + "/" + SjisToUtf8(name) + ".lock") {}

SingleInstance::~SingleInstance() { Release(); }

bool SingleInstance::Acquire() {
  if (m_held) return true;
  if (m_fd < 0) m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (m_fd < 0) return true;  // nothing can guard: go on as the only instance
  if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
    m_held = true;
    // The previous holder's record is stale now: this process holds it.
    WriteRecord(false);
    return true;
  }
  return false;
}

void SingleInstance::WriteRecord(bool window) {
  if (!m_held || m_fd < 0) return;
  std::string text = std::to_string(static_cast<long>(::getpid()));
  if (window) text += " window";
  if (::ftruncate(m_fd, 0) != 0) return;
  if (::pwrite(m_fd, text.data(), text.size(), 0) < 0) return;
}

void SingleInstance::PublishPid() { WriteRecord(true); }

namespace {
// The holder's record: its process id (0 when unknown) and whether its window exists.
pid_t ReadRecord(const std::string& path, bool* window) {
  *window = false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buf[32] = {};
  ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
  ::close(fd);
  if (n <= 0) return 0;
  char* end = nullptr;
  long pid = std::strtol(buf, &end, 10);
  *window = std::strcmp(end, " window") == 0;
  return pid > 0 ? static_cast<pid_t>(pid) : 0;
}
}  // namespace

pid_t SingleInstance::HolderPid() const {
  bool window = false;
  return ReadRecord(m_path, &window);
}

bool SingleInstance::HolderHasWindow() const {
  bool window = false;
  return ReadRecord(m_path, &window) > 0 && window;
}

SingleInstance::EndResult SingleInstance::EndHolder(int waitMs) {
  bool window = false;
  pid_t pid = ReadRecord(m_path, &window);
  if (pid <= 0 || !window || pid == ::getpid()) return EndResult::NoWindow;
  int pidfd = -1;
#ifdef SYS_pidfd_open
  pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#endif
  if (::kill(pid, SIGKILL) != 0) {
    int err = errno;
    if (pidfd >= 0) ::close(pidfd);
    if (err == ESRCH) return EndResult::NoWindow;
    return EndResult::Failed;
  }
  if (pidfd >= 0) {
    struct pollfd p {pidfd, POLLIN, 0};
    ::poll(&p, 1, waitMs);
    ::close(pidfd);
  }
  // Retake the lock once it is free (the kernel frees it with the process).
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  while (!Acquire() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return EndResult::Ended;
}

void SingleInstance::Release() {
  if (m_fd >= 0) {
    if (m_held) {
      if (::ftruncate(m_fd, 0) != 0) {
      }
      ::flock(m_fd, LOCK_UN);
    }
    ::close(m_fd);
  }
  m_fd = -1;
  m_held = false;
}

}  // namespace platform
