// The SDL window shows exactly the headless frame, at zoom 1 and after the
// window was zoomed, on an X server of its own when there is no display. The
// window is the player's own: made by the window host, drawn by the frames
// handed to it, zoomed by the host's geometry call (the shell's zoom) and
// read back by the capture a windowed --dump-frame writes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/sdl/sdl_host.h"
#include "platform/thread_queue.h"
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

// A frame handed over with vsync waits until the window's thread has shown
// it (at most 200 ms), unless the drawing thread was asked to stop: the
// window is closing then, its thread shows no more frames and waits for the
// drawing thread to end. Measured: how long the hand-over of a worker that
// was asked to stop takes while the window's thread serves nothing (it would
// be the whole 200 ms if it waited; sanitizer builds take a few ms at most).
TEST(SdlPresenter, AWorkerAskedToStopDoesNotWaitForItsFrameToBeShown) {
  switch (gfxtest::RunWithOwnDisplay()) {
    case gfxtest::DisplayRun::InChild: return;
    case gfxtest::DisplayRun::NoServer: GTEST_SKIP() << "no display, and Xvfb cannot start";
    case gfxtest::DisplayRun::Here: break;
  }
  platform::SdlWindowHost host(true);
  std::string error;
  if (!host.Init(&error)) GTEST_SKIP() << "no SDL video: " << error;
  ASSERT_TRUE(host.CreateMainWindow(640, 480));
  Frame frame;
  frame.width = 640;
  frame.height = 480;
  frame.argb.assign(640 * 480, 0xFF204060u);
  std::atomic<long long> handOverMs{-1};
  platform::WorkerThread worker;
  ASSERT_TRUE(worker.Start([&]() -> unsigned {
    while (!platform::StopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto t0 = std::chrono::steady_clock::now();
    host.Show(frame, true);
    handOverMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    return 0;
  }));
  worker.RequestStop();
  worker.Join();
  EXPECT_GE(handOverMs.load(), 0);
  EXPECT_LT(handOverMs.load(), 150);
  host.DestroyMainWindow();
}
