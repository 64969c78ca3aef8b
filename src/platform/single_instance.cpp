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
    // The previous holder's id is stale now.
    if (::ftruncate(m_fd, 0) != 0) {
    }
    return true;
  }
  return false;
}

void SingleInstance::PublishPid() {
  if (!m_held || m_fd < 0) return;
  std::string pid = std::to_string(static_cast<long>(::getpid()));
  if (::ftruncate(m_fd, 0) != 0) return;
  if (::pwrite(m_fd, pid.data(), pid.size(), 0) < 0) return;
  ::fsync(m_fd);
}

pid_t SingleInstance::HolderPid() const {
  int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buf[32] = {};
  ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
  ::close(fd);
  if (n <= 0) return 0;
  long pid = std::strtol(buf, nullptr, 10);
  return pid > 0 ? static_cast<pid_t>(pid) : 0;
}

SingleInstance::EndResult SingleInstance::EndHolder(int waitMs) {
  pid_t pid = HolderPid();
  if (pid <= 0 || pid == ::getpid()) return EndResult::NoWindow;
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
