// Where a drawing landed: the smallest rectangle holding every pixel of a
// frame that differs from the plain background it was drawn over. A dialog
// drawn over black gives its outer rectangle (its frame edges are light and
// dark grey, never black).
#pragma once
#include <algorithm>
#include <cstdint>

#include "platform/video/pixel_buffer.h"

namespace testkit {

struct DrawnBox {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  bool found = false;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

inline DrawnBox DrawnBoxOver(const platform::video::Frame& f, std::uint32_t background) {
  DrawnBox b;
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) {
      if (f.At(x, y) == background) continue;
      if (!b.found) {
        b = {x, y, x + 1, y + 1, true};
        continue;
      }
      b.left = std::min(b.left, x);
      b.top = std::min(b.top, y);
      b.right = std::max(b.right, x + 1);
      b.bottom = std::max(b.bottom, y + 1);
    }
  }
  return b;
}

}  // namespace testkit
