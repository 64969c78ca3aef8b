// The SDL window shows exactly the headless frame, at zoom 1 and after the
// window was zoomed, on an X server of its own when there is no display. The
// window is the player's own: made by the window host, drawn by the frames
// handed to it, zoomed by the host's geometry call (the shell's zoom) and
// read back by the capture a windowed --dump-frame writes.
#include <gtest/gtest.h>

#include <thread>

#include "platform/sdl/sdl_host.h"
#include "tests/support/gfx_own_display.h"
#include "tests/support/gfx_window_shot.h"

using namespace platform::video;

TEST(SdlPresenter, WindowShowsTheFrameAtEveryZoom) {
  switch (gfxtest::RunWithOwnDisplay()) {
    case gfxtest::DisplayRun::InChild: return;
    case gfxtest::DisplayRun::NoServer: GTEST_SKIP() << "no display, and Xvfb cannot start";
    case gfxtest::DisplayRun::Here: break;
  }
  Frame frame;
  frame.width = 640;
  frame.height = 480;
  frame.argb.resize(640 * 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) frame.argb[std::size_t(y) * 640 + x] = 0xFF000000u | std::uint32_t(x * 0x10301 + y * 0x70003);
  platform::SdlWindowHost host(true);
  std::string error;
  if (!host.Init(&error)) GTEST_SKIP() << "no SDL video: " << error;
  ASSERT_TRUE(host.CreateMainWindow(640, 480));
  host.Show(platform::ShowMode::Normal);
  host.EnableCapture(true);
  // A frame handed over from the drawing thread is shown by the window's
  // thread when it serves its events.
  std::thread([&] { host.Show(frame, false); }).join();
  host.PumpEvents();
  Frame shown = host.CapturedFrame();
  ASSERT_EQ(shown.width, 640);
  EXPECT_EQ(gfxtest::WindowMismatch(shown, frame, 1), "");
  // Zoomed as the shell zooms: the client area becomes n times the screen.
  for (int zoom : {2, 1, 2}) {
    SCOPED_TRACE(zoom);
    host.SetWindowGeometry(0, 0, 640 * zoom, 480 * zoom);
    host.PumpEvents();
    std::thread([&] { host.Show(frame, false); }).join();
    host.PumpEvents();
    shown = host.CapturedFrame();
    EXPECT_EQ(gfxtest::WindowMismatch(shown, frame, zoom), "");
  }
  host.DestroyMainWindow();
}
