#include "platform/editor_link.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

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

bool SendEditorNotice(std::uint32_t kind, std::int32_t value, std::uint64_t window, int ackMs) {
  const char* path = std::getenv(EditorLinkVariable);
  if (!path || !*path) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (std::strlen(path) >= sizeof addr.sun_path) return false;
  std::strcpy(addr.sun_path, path);
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  if (ok) {
    auto rec = EncodeEditorNotice(kind, value, static_cast<std::uint32_t>(::getpid()), window);
    ok = ::send(fd, rec.data(), rec.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(rec.size());
    if (ok) {
      // The editor answers one byte once it has taken the notice; a silent
      // editor does not hold the player up for long.
      struct pollfd p {fd, POLLIN, 0};
      if (::poll(&p, 1, ackMs) > 0) {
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
