// What a window under Xvfb shows, for checks that judge a screenshot: a
// screen dump of `xwd -root` read back, the picture of one of our message
// boxes as the player's painter draws it over black, and where its buttons
// are. Header only.
#pragma once
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/video/pixel_buffer.h"
#include "tests/support/drawn_box.h"
#include "tests/support/testkit.h"
#include "ui/dialog.h"

namespace testkit {

inline std::uint32_t XwdBe32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// A depth-24 ZPixmap X window dump as 0xRRGGBB pixels.
inline bool ReadXwd(const std::filesystem::path& file, platform::video::Frame& out) {
  const auto b = ReadFile(file);
  if (b.size() < 100) return false;
  const std::uint32_t header = XwdBe32(b, 0), width = XwdBe32(b, 16), height = XwdBe32(b, 20),
                      order = XwdBe32(b, 28), bpp = XwdBe32(b, 44), line = XwdBe32(b, 48), colours = XwdBe32(b, 76);
  const std::size_t data = std::size_t(header) + std::size_t(colours) * 12;
  // Depth 24 comes in pixels of 24 or 32 bits.
  const std::size_t bytes = bpp / 8;
  if ((bpp != 32 && bpp != 24) || width == 0 || line < width * bytes || width > 8192 || height > 8192 ||
      data + std::size_t(line) * height > b.size())
    return false;
  out.width = int(width);
  out.height = int(height);
  out.argb.resize(std::size_t(width) * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t p = data + std::size_t(y) * line + std::size_t(x) * bytes;
      const std::size_t last = p + bytes - 1;
      const std::uint32_t v = order == 0 ? (b[p] | b[p + 1] << 8 | b[p + 2] << 16)
                                         : (b[last] | b[last - 1] << 8 | b[last - 2] << 16);
      out.argb[std::size_t(y) * width + x] = v & 0xFFFFFFu;
    }
  }
  return true;
}

// The 640 x 480 screen a message box shows first when it opens over black
// (ui::ShowMessageBox, text and caption Shift-JIS), drawn by the painter in
// this process: the box is shown to a modal host that keeps its first frame
// and then closes it.
inline platform::video::Frame PaintedBox(const std::string& text, const std::string& caption, std::uint32_t type) {
  struct FirstFrame : ui::ModalHost {
    platform::video::Frame first;
    bool Interactive() const override { return true; }
    bool NextEvent(ui::UiEvent& e, int) override {
      e.type = ui::UiEvent::Close;
      return true;
    }
    platform::video::Frame Background() override {
      platform::video::Frame f;
      f.width = ui::kScreenWidth;
      f.height = ui::kScreenHeight;
      f.argb.assign(std::size_t(f.width) * f.height, 0xFF000000u);
      return f;
    }
    void Present(const platform::video::Frame& f) override {
      if (first.argb.empty()) first = f;
    }
  } host;
  ui::SetModalHost(&host);
  ui::ShowMessageBox(text, caption, type);
  ui::SetModalHost(nullptr);
  return host.first;
}

// The pixels of the box drawn in `painted` (over black) that a screenshot
// shows otherwise, with the screen's client area at (ox, oy) of the shot;
// -1 when nothing is drawn or the box lies outside the shot.
inline int BoxPixelsDiffering(const platform::video::Frame& shot, int ox, int oy,
                              const platform::video::Frame& painted) {
  const DrawnBox box = DrawnBoxOver(painted, 0xFF000000u);
  if (!box.found || ox + box.left < 0 || oy + box.top < 0 || ox + box.right > shot.width ||
      oy + box.bottom > shot.height)
    return -1;
  int differing = 0;
  for (int y = box.top; y < box.bottom; ++y)
    for (int x = box.left; x < box.right; ++x)
      if ((shot.At(ox + x, oy + y) & 0xFFFFFFu) != (painted.At(x, y) & 0xFFFFFFu)) ++differing;
  return differing;
}

// The middle of a button of a box with two buttons side by side (0 the
// first, 1 the second) or of the one button (index 0 of 1), in 640 x 480
// screen pixels: the buttons are centred 23 dialog units either side of
// the box's middle, 17 units above its bottom edge.
struct Point {
  int x = 0, y = 0;
};
inline Point BoxButton(const platform::video::Frame& painted, int index, int count) {
  const DrawnBox box = DrawnBoxOver(painted, 0xFF000000u);
  const int middle = (box.left + box.right) / 2;
  const int x = count == 1 ? middle : middle + (index == 0 ? -ui::DuToPxX(23) : ui::DuToPxX(23));
  return {x, box.bottom - ui::DuToPxY(17)};
}

}  // namespace testkit
