// While a dialog is on the screen the window shows what the window's thread
// draws (the dialog), whatever frame the drawing thread hands over: one
// handed over just before the dialog came and one handed over while it is
// up are neither shown nor waited for; once the dialog has gone, handed
// frames are shown again.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/sdl/sdl_host.h"
#include "tests/support/gfx_own_display.h"
#include "tests/support/gfx_window_shot.h"

using namespace platform::video;

namespace {

Frame Plain(std::uint32_t colour) {
  Frame f;
  f.width = 640;
  f.height = 480;
  f.argb.assign(640 * 480, colour);
  return f;
}

}  // namespace

TEST(SdlPresenter, HandedFramesDoNotCoverADialog) {
  switch (gfxtest::RunWithOwnDisplay("800x600x24")) {
    case gfxtest::DisplayRun::InChild: return;
    case gfxtest::DisplayRun::NoServer: GTEST_SKIP() << "no display, and Xvfb cannot start";
    case gfxtest::DisplayRun::Here: break;
  }
  platform::SdlWindowHost host(true);
  std::string error;
  if (!host.Init(&error)) GTEST_SKIP() << "no SDL video: " << error;
  ASSERT_TRUE(host.CreateMainWindow(640, 480));
  host.Show(platform::ShowMode::Normal);
  host.EnableCapture(true);
  Frame game = Plain(0xFF204060u), later = Plain(0xFF608020u), dialog = Plain(0xFFF0F0F0u), next = Plain(0xFF102030u);
  auto handOver = [&](Frame& f, bool vsync) {
    const auto t0 = std::chrono::steady_clock::now();
    std::thread([&] { host.Show(f, vsync); }).join();
    return std::chrono::steady_clock::now() - t0;
  };
  // A frame handed over, not yet shown, when the dialog comes.
  handOver(game, false);
  host.HoldHandedFrames(true);
  host.Show(dialog, false);  // the window's own thread draws the dialog
  host.PumpEvents();
  EXPECT_EQ(gfxtest::WindowMismatch(host.CapturedFrame(), dialog, 1), "") << "the earlier frame covered the dialog";
  // One handed over meanwhile, with vsync: no wait for a frame never shown.
  EXPECT_LT(handOver(later, true), std::chrono::milliseconds(150));
  host.PumpEvents();
  EXPECT_EQ(gfxtest::WindowMismatch(host.CapturedFrame(), dialog, 1), "") << "a later frame covered the dialog";
  host.HoldHandedFrames(false);
  handOver(next, false);
  host.PumpEvents();
  EXPECT_EQ(gfxtest::WindowMismatch(host.CapturedFrame(), next, 1), "") << "frames are not shown after the dialog";
  host.DestroyMainWindow();
}
