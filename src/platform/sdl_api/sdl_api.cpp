/*
 * Loads SDL at run time. LoadSdl opens the library once, checks its version against kOldestSdl,
 * and then fills the Api table with each function MORVANE_SDL_FUNCTIONS lists. Sdl() and
 * LoadedSdlVersion() read the same function-local state. Loading stops at the first failure and
 * keeps that reason for every later call.
 */
#include "platform/sdl_api/sdl_api.h"

#include <mutex>

#include "platform/shared_library.h"

namespace platform::sdl_api {
namespace {

struct Loaded {
  Api api;
  SDL_version version{};
  bool ok = false;
  std::string error;
};

// Packs a version into one comparable number, so that 2.0.5 gives 2005 and 2.0.4 gives 2004, which
// is refused.
int VersionNumber(const SDL_version& v) { return SDL_VERSIONNUM(v.major, v.minor, v.patch); }

// The state is a function-local static, so it exists on first use whatever the order of static
// initialisation.
Loaded& State() {
  static Loaded loaded;
  return loaded;
}

void Load(Loaded& l) {
  void* lib = OpenSharedLibrary({"libSDL2-2.0.so.0", "libSDL2-2.0.so", "libSDL2.so"}, "the SDL library", &l.error);
  if (!lib) return;
  // The version first: an older library lacks functions the list names, and
  // a line naming the version says more than one naming a function.
  auto getVersion = reinterpret_cast<decltype(&::SDL_GetVersion)>(FindSharedSymbol(lib, "SDL_GetVersion"));
  if (!getVersion) {
    l.error = "the SDL library has no SDL_GetVersion";
    return;
  }
  getVersion(&l.version);
  if (VersionNumber(l.version) < VersionNumber(kOldestSdl)) {
    l.error = "the SDL library is version " + std::to_string(l.version.major) + "." +
              std::to_string(l.version.minor) + "." + std::to_string(l.version.patch) +
              "; this player needs SDL " + std::to_string(kOldestSdl.major) + "." +
              std::to_string(kOldestSdl.minor) + "." + std::to_string(kOldestSdl.patch) + " or later";
    return;
  }
// Expands once for each listed function. The first one missing returns with `ok` still false.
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
  // call_once makes concurrent first callers wait for a single load. The result is reused
  // afterwards, so a failed load is never retried.
  std::call_once(once, [&] { Load(l); });
  if (!l.ok && error) *error = l.error;
  return l.ok;
}

// The table can be read before a successful load, but its pointers are null then.
const Api& Sdl() { return State().api; }

SDL_version LoadedSdlVersion() { return State().version; }

}  // namespace platform::sdl_api
