// Where the back buffer stands in the window that shows it, and how points
// of the window and of the back buffer meet. In a window the picture is
// stretched over the whole client area, whatever its size; full screen it
// keeps its shape, as large as the display allows, centred, with black
// bands where the display is wider or taller. Both ways pixels are taken
// at their centres, so a pointer put on a back-buffer pixel is read back
// as that pixel.
#pragma once
#include <algorithm>
#include <cstdint>

namespace platform::video {

struct PictureArea {
  int x = 0, y = 0, width = 0, height = 0;
};

// The area of a picture of picW x picH in an output of outW x outH.
inline PictureArea PictureAreaIn(int outW, int outH, int picW, int picH, bool keepShape) {
  if (outW <= 0 || outH <= 0 || picW <= 0 || picH <= 0) return {0, 0, std::max(outW, 0), std::max(outH, 0)};
  if (!keepShape) return {0, 0, outW, outH};
  // The larger side of the output that keeps the picture's shape.
  const std::int64_t byWidth = std::int64_t(outW) * picH, byHeight = std::int64_t(outH) * picW;
  int w = outW, h = outH;
  if (byWidth > byHeight)
    w = static_cast<int>(byHeight / picH);
  else
    h = static_cast<int>(byWidth / picW);
  return {(outW - w) / 2, (outH - h) / 2, w, h};
}

namespace detail {
// floor(a / b) for b > 0.
inline std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
}  // namespace detail

// The back-buffer pixel under an output pixel (outside 0..pic-1 when the
// point is in a band beside the picture).
inline void OutputToPicture(const PictureArea& a, int picW, int picH, int ox, int oy, int* px, int* py) {
  if (a.width <= 0 || a.height <= 0) {
    *px = ox;
    *py = oy;
    return;
  }
  *px = static_cast<int>(detail::FloorDiv((2 * std::int64_t(ox - a.x) + 1) * picW, 2 * std::int64_t(a.width)));
  *py = static_cast<int>(detail::FloorDiv((2 * std::int64_t(oy - a.y) + 1) * picH, 2 * std::int64_t(a.height)));
}

// The output pixel at the middle of a back-buffer pixel.
inline void PictureToOutput(const PictureArea& a, int picW, int picH, int px, int py, int* ox, int* oy) {
  if (picW <= 0 || picH <= 0) {
    *ox = px;
    *oy = py;
    return;
  }
  *ox = a.x + static_cast<int>(detail::FloorDiv((2 * std::int64_t(px) + 1) * a.width, 2 * std::int64_t(picW)));
  *oy = a.y + static_cast<int>(detail::FloorDiv((2 * std::int64_t(py) + 1) * a.height, 2 * std::int64_t(picH)));
}

}  // namespace platform::video
