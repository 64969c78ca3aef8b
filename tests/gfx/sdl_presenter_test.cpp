// The SDL window shows exactly the headless frame, on an X server of its own
// when there is no display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include <SDL.h>

#include "platform/video/sdl_presenter.h"
#include "tests/support/gfx_own_display.h"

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
  SdlPresenter p;
  std::string error;
  if (!p.Open("morvane-player test", 640, 480, 1, false, false, &error)) {
    SDL_Quit();
    GTEST_SKIP() << "no SDL video: " << error;
  }
  // A frame handed over from the drawing thread is shown by the window's thread.
  std::thread([&] { p.Show(frame, false); }).join();
  EXPECT_TRUE(p.PresentPending());
  Frame shown;
  ASSERT_TRUE(p.ReadWindow(shown));
  EXPECT_EQ(shown, frame);
  p.SetZoom(2);
  p.Show(frame, false);  // on the window's thread: shown at once
  ASSERT_TRUE(p.ReadWindow(shown));
  int bad = 0, first = -1;
  for (std::size_t i = 0; i < shown.argb.size(); ++i) if (shown.argb[i] != frame.argb[i]) { ++bad; if (first < 0) first = int(i); }
  EXPECT_EQ(bad, 0) << "first " << first << std::hex << " " << (first >= 0 ? shown.argb[first] : 0) << " want " << (first >= 0 ? frame.argb[first] : 0);
  p.Close();
  SDL_Quit();  // the program's shell does this at exit; here the test is the program
}
