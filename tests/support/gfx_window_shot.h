// Reading a window's capture (the whole client area, as a windowed
// --dump-frame writes it) back at the 640x480 screen size.
#pragma once
#include <cstdint>
#include <sstream>
#include <string>

#include "platform/video/presenter.h"

namespace gfxtest {

// The screen at `zoom` times in the shot: every pixel of each zoom x zoom
// block must be the screen pixel it stands for (opaque). The reason of the
// first difference, or "" when the shot is the screen zoomed exactly.
inline std::string WindowMismatch(const platform::video::Frame& shot, const platform::video::Frame& screen, int zoom) {
  std::ostringstream why;
  if (shot.width != screen.width * zoom || shot.height != screen.height * zoom) {
    why << "window " << shot.width << "x" << shot.height << ", want " << screen.width * zoom << "x"
        << screen.height * zoom;
    return why.str();
  }
  int bad = 0;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const std::uint32_t got = shot.argb[std::size_t(y) * shot.width + x] | 0xFF000000u;
      const std::uint32_t want = screen.argb[std::size_t(y / zoom) * screen.width + x / zoom] | 0xFF000000u;
      if (got == want) continue;
      if (bad++ == 0) why << "first difference at window (" << x << "," << y << "): " << std::hex << got << " want " << want << std::dec;
    }
  }
  if (bad) why << "; " << bad << " pixels differ";
  return why.str();
}

// The screen a zoom-1 shot holds, opaque (the capture's alpha is the renderer's).
inline platform::video::Frame OpaqueShot(platform::video::Frame shot) {
  for (auto& p : shot.argb) p |= 0xFF000000u;
  return shot;
}

}  // namespace gfxtest
