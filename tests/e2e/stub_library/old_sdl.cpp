// An SDL library older than the player needs: it answers SDL_GetVersion with
// 2.0.4 and exports nothing else. Put in place of SDL, it shows how the
// player meets an SDL too old for it.
#include <cstdint>

extern "C" {
struct StubSdlVersion {
  std::uint8_t major, minor, patch;
};
void SDL_GetVersion(StubSdlVersion* v) {
  v->major = 2;
  v->minor = 0;
  v->patch = 4;
}
}
