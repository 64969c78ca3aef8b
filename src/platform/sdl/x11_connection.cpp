#include "platform/sdl/x11_connection.h"

#include <unistd.h>

#include <atomic>

#include "platform/shared_library.h"

namespace platform {
namespace {

// Xlib's handler types, with the display left opaque (it is not read).
using IoErrorHandler = int (*)(void* display);
using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);

std::atomic<void (*)()> g_lost{nullptr};

int OnIoError(void*) {
  if (void (*lost)() = g_lost.load()) lost();
  // Nobody took the end over: the process ends here, without the exit
  // handlers that would free what other threads still use.
  static const char line[] = "morvane-player: the connection to the display broke\n";
  if (::write(2, line, sizeof line - 1) < 0) {
  }
  ::_exit(1);
}

}  // namespace

bool WatchX11Connection(void (*lost)(), std::string* error) {
  // The library SDL loaded for its X11 driver: opening it again finds the same one.
  void* lib = OpenSharedLibrary({"libX11.so.6", "libX11.so"}, "the X library", error);
  if (!lib) return false;
  auto set = reinterpret_cast<SetIoErrorHandler>(FindSharedSymbol(lib, "XSetIOErrorHandler"));
  if (!set) {
    if (error) *error = "the X library has no XSetIOErrorHandler";
    return false;
  }
  g_lost.store(lost);
  set(&OnIoError);
  return true;
}

}  // namespace platform
