#include "platform/editor_link.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace platform {

std::vector<std::uint8_t> EncodeEditorNotice(std::uint32_t kind, std::int32_t value, std::uint32_t pid,
                                             std::uint64_t window) {
  std::vector<std::uint8_t> out;
  auto put = [&](std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  put(EditorLinkMagic, 4);
  put(kind, 4);
  put(static_cast<std::uint32_t>(value), 4);
  put(pid, 4);
  put(window, 8);
  return out;
}

bool SendEditorNotice(std::uint32_t kind, std::int32_t value, std::uint64_t window, int boundMs) {
  const char* path = std::getenv(EditorLinkVariable);
  if (!path || !*path) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (std::strlen(path) >= sizeof addr.sun_path) return false;
  std::strcpy(addr.sun_path, path);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  auto msLeft = [&] {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::int64_t>(0, left.count()));
  };
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  // The socket never blocks: a listener whose queue is full answers "try
  // again", which is tried again until the bound.
  bool ok = false;
  for (;;) {
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      ok = true;
      break;
    }
    if (errno == EINTR) continue;
    if (errno == EINPROGRESS) {
      struct pollfd p {fd, POLLOUT, 0};
      int err = 0;
      socklen_t len = sizeof err;
      ok = ::poll(&p, 1, msLeft()) > 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
      break;
    }
    if (errno != EAGAIN || msLeft() == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(5, msLeft())));
  }
  if (ok) {
    // Only a listener of this user learns of this process and its window.
    ucred peer{};
    socklen_t len = sizeof peer;
    ok = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 && len == sizeof peer && peer.uid == ::getuid();
  }
  if (ok) {
    auto rec = EncodeEditorNotice(kind, value, static_cast<std::uint32_t>(::getpid()), window);
    ok = ::send(fd, rec.data(), rec.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(rec.size());
    if (ok) {
      // The editor answers one byte once it has taken the notice; a silent
      // editor holds the player up only until the bound.
      struct pollfd p {fd, POLLIN, 0};
      if (::poll(&p, 1, msLeft()) > 0) {
        char ack;
        if (::recv(fd, &ack, 1, 0) < 0) {
        }
      }
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace platform
