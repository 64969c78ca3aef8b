/*
 * Canvas keeps one palette index per pixel in top-down row order, and every drawing method writes
 * only through Set, which drops pixels outside the picture, so shapes may reach past the edges.
 * EncodeBmp8 then writes the 14-byte file header, the 40-byte info header and the 256-entry colour
 * table. Last come the canvas rows, bottom row first, each padded to a multiple of four bytes.
 */
#include "tools/make_demo_project/bmp_writer.h"

#include <algorithm>
#include <cstdlib>

namespace demo {

Canvas::Canvas(int width, int height, std::uint8_t fill)
    : m_width(width), m_height(height), m_pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill) {}

std::uint8_t Canvas::At(int x, int y) const {
  // Reads outside the picture give index 0, so a Blit from beyond the source copies index 0 unless
  // skip is 0.
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
  return m_pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x)];
}

void Canvas::Set(int x, int y, std::uint8_t c) {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
  m_pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x)] = c;
}

void Canvas::FillRect(int x, int y, int w, int h, std::uint8_t c) {
  // A zero or negative w or h draws nothing.
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) Set(i, j, c);
}

void Canvas::FrameRect(int x, int y, int w, int h, std::uint8_t c) {
  for (int i = x; i < x + w; ++i) {
    Set(i, y, c);
    // When h is 1 both edges land on the same row; a zero or negative w draws nothing.
    Set(i, y + h - 1, c);
  }
  for (int j = y; j < y + h; ++j) {
    Set(x, j, c);
    Set(x + w - 1, j, c);
  }
}

void Canvas::FillCircle(int cx, int cy, int r, std::uint8_t c) { FillEllipse(cx, cy, r, r, c); }

void Canvas::FillEllipse(int cx, int cy, int rx, int ry, std::uint8_t c) {
  // A zero radius draws nothing, so FillCircle with r 0 leaves the canvas unchanged. With rx = ry
  // = 1 the test keeps dx*dx + dy*dy <= 1, which is a five-pixel plus shape.
  if (rx <= 0 || ry <= 0) return;
  // Integer test (dx/rx)^2 + (dy/ry)^2 <= 1, scaled to avoid floating point.
  const long long rx2 = static_cast<long long>(rx) * rx, ry2 = static_cast<long long>(ry) * ry;
  for (int dy = -ry; dy <= ry; ++dy)
    for (int dx = -rx; dx <= rx; ++dx)
      if (static_cast<long long>(dx) * dx * ry2 + static_cast<long long>(dy) * dy * rx2 <= rx2 * ry2) Set(cx + dx, cy + dy, c);
}

// Bresenham's line in every direction: err tracks the offset from the true line, and a step may
// move x and y together. For (0,0) to (2,1), err starts at 1 and the pixels set are (0,0), (1,1)
// and (2,1).
void Canvas::Line(int x0, int y0, int x1, int y1, std::uint8_t c) {
  const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    Set(x0, y0, c);
    if (x0 == x1 && y0 == y1) break;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

void Canvas::FillTriangle(int x0, int y0, int x1, int y1, int x2, int y2, std::uint8_t c) {
  const int minX = std::min({x0, x1, x2}), maxX = std::max({x0, x1, x2});
  const int minY = std::min({y0, y1, y2}), maxY = std::max({y0, y1, y2});
  auto edge = [](int ax, int ay, int bx, int by, int px, int py) {
    return static_cast<long long>(bx - ax) * (py - ay) - static_cast<long long>(by - ay) * (px - ax);
  };
  for (int y = minY; y <= maxY; ++y)
    for (int x = minX; x <= maxX; ++x) {
      const long long a = edge(x0, y0, x1, y1, x, y), b = edge(x1, y1, x2, y2, x, y), d = edge(x2, y2, x0, y0, x, y);
      // Accepting all-non-negative or all-non-positive edge values fills either winding, and zero
      // values include pixels on the edges.
      if ((a >= 0 && b >= 0 && d >= 0) || (a <= 0 && b <= 0 && d <= 0)) Set(x, y, c);
    }
}

void Canvas::Blit(const Canvas& src, int sx, int sy, int w, int h, int dx, int dy, int skip, bool mirror) {
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      // With mirror set, column i is read from the right end of the source part.
      const std::uint8_t v = src.At(sx + (mirror ? w - 1 - i : i), sy + j);
      // The default skip of -1 never equals an 8-bit index, so every pixel is copied.
      if (skip >= 0 && v == skip) continue;
      Set(dx + i, dy + j, v);
    }
}

namespace {
void Put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
}  // namespace

std::vector<std::uint8_t> EncodeBmp8(const Canvas& canvas, const Palette256& palette) {
  const std::uint32_t w = static_cast<std::uint32_t>(canvas.Width());
  const std::uint32_t h = static_cast<std::uint32_t>(canvas.Height());
  // Rounds the width up to four bytes: w = 5 gives a stride of 8.
  const std::uint32_t stride = (w + 3u) & ~3u;
  // 14 + 40 + 1024 = 1078 bytes before the pixel rows.
  const std::uint32_t offset = 14 + 40 + 256 * 4;
  const std::uint32_t imageSize = stride * h;
  std::vector<std::uint8_t> b;
  b.reserve(offset + imageSize);
  b.push_back('B');
  b.push_back('M');
  Put32(b, offset + imageSize);
  Put32(b, 0);
  Put32(b, offset);
  Put32(b, 40);       // info header size
  Put32(b, w);
  Put32(b, h);        // positive: bottom-up rows
  Put16(b, 1);        // planes
  Put16(b, 8);        // bits per pixel
  Put32(b, 0);        // no compression
  Put32(b, imageSize);
  Put32(b, 2835);     // 72 dpi
  Put32(b, 2835);
  Put32(b, 256);      // colours used
  Put32(b, 0);
  // Each colour table entry is stored as blue, green, red and a zero byte.
  for (const Rgb& c : palette) {
    b.push_back(c.b);
    b.push_back(c.g);
    b.push_back(c.r);
    b.push_back(0);
  }
  // Counts row from h - 1 down to 0 without unsigned wrap-around; a height of 0 writes no rows.
  for (std::uint32_t row = h; row-- > 0;) {
    for (std::uint32_t x = 0; x < w; ++x) b.push_back(canvas.At(static_cast<int>(x), static_cast<int>(row)));
    for (std::uint32_t x = w; x < stride; ++x) b.push_back(0);
  }
  return b;
}

}  // namespace demo
