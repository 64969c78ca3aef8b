// A small 8-bit picture: one palette index per pixel, drawing helpers for
// the generated pictures, and the writer of an uncompressed 8-bit BMP file
// (bottom-up rows padded to four bytes, a 256-entry colour table).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace demo {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
};
using Palette256 = std::array<Rgb, 256>;

class Canvas {
 public:
  Canvas(int width, int height, std::uint8_t fill = 0);

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  std::uint8_t At(int x, int y) const;
  void Set(int x, int y, std::uint8_t c);  // outside the picture: ignored
  void FillRect(int x, int y, int w, int h, std::uint8_t c);
  void FrameRect(int x, int y, int w, int h, std::uint8_t c);
  void FillCircle(int cx, int cy, int r, std::uint8_t c);
  void FillEllipse(int cx, int cy, int rx, int ry, std::uint8_t c);
  void Line(int x0, int y0, int x1, int y1, std::uint8_t c);
  // Filled triangle (any winding).
  void FillTriangle(int x0, int y0, int x1, int y1, int x2, int y2, std::uint8_t c);
  // Copies a w x h part of src at (sx, sy) to (dx, dy); index skip is not
  // copied (-1: copy everything). mirror flips the part horizontally.
  void Blit(const Canvas& src, int sx, int sy, int w, int h, int dx, int dy, int skip = -1, bool mirror = false);

  const std::vector<std::uint8_t>& Pixels() const { return m_pixels; }

 private:
  int m_width;
  int m_height;
  std::vector<std::uint8_t> m_pixels;  // top-down
};

// The bytes of an 8-bit BMP file of the canvas with the palette.
std::vector<std::uint8_t> EncodeBmp8(const Canvas& canvas, const Palette256& palette);

}  // namespace demo
