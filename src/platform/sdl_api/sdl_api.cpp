#include "platform/sdl_api/sdl_api.h"

#include <mutex>

#include "platform/shared_library.h"

namespace platform::sdl_api {
namespace {

struct Loaded {
  Api api;
  bool ok = false;
  std::string error;
};

Loaded& State() {
  static Loaded loaded;
  return loaded;
}

void Load(Loaded& l) {
  void* lib = OpenSharedLibrary({"libSDL2-2.0.so.0", "libSDL2-2.0.so", "libSDL2.so"}, "the SDL library", &l.error);
  if (!lib) return;
#define MORVANE_SDL_RESOLVE(name)                                             \
  l.api.name = reinterpret_cast<decltype(l.api.name)>(FindSharedSymbol(lib, #name)); \
  if (!l.api.name) {                                                          \
    l.error = "the SDL library has no " #name;                                \
    return;                                                                   \
  }
  MORVANE_SDL_FUNCTIONS(MORVANE_SDL_RESOLVE)
#undef MORVANE_SDL_RESOLVE
  l.ok = true;
}

}  // namespace

bool LoadSdl(std::string* error) {
  static std::once_flag once;
  Loaded& l = State();
  std::call_once(once, [&] { Load(l); });
  if (!l.ok && error) *error = l.error;
  return l.ok;
}

const Api& Sdl() { return State().api; }

}  // namespace platform::sdl_api
