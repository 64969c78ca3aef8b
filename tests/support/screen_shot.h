// What a window under Xvfb shows, for checks that judge a screenshot (read
// back by xwd_shot.h): the picture of one of our message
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
#include "tests/support/xwd_shot.h"
#include "ui/dialog.h"
#include "ui/message_box.h"

namespace testkit {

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

// A point of that button 4 pixels in from one of its corners (dx, dy: -1
// the left or top edge, +1 the right or bottom one); the buttons are 40 x
// 14 dialog units. A click there presses the button only where the click
// lands on the back-buffer pixel it was aimed at: a mapping that is a few
// pixels off misses it.
inline Point BoxButtonCorner(const platform::video::Frame& painted, int index, int count, int dx, int dy) {
  const Point middle = BoxButton(painted, index, count);
  return {middle.x + dx * (ui::DuToPxX(40) / 2 - 4), middle.y + dy * (ui::DuToPxY(14) / 2 - 4)};
}

}  // namespace testkit
