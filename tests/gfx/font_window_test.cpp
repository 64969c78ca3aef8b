// Real Japanese text in the default font, shown in the player's SDL window
// (on an X server of its own when there is no display): the window's capture
// (what a windowed --dump-frame writes) holds ink in every character cell.
// Skipped without the IPA font.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "gfx/font.h"
#include "platform/fonts/glyph_source.h"
#include "platform/sdl/sdl_host.h"
#include "platform/video/presenter.h"
#include "tests/support/screen_session.h"
#include "tests/support/gfx_golden.h"
#include "tests/support/gfx_own_display.h"
#include "tests/support/gfx_window_shot.h"
#include "tests/support/testkit.h"

using namespace gfxtest;

TEST(FontWindow, ScreenshotShowsEveryJapaneseGlyph) {
  auto file = platform::fonts::FindFontFile("ＭＳ ゴシック");
  if (file.family != "IPAGothic") GTEST_SKIP() << "the IPA Gothic font is not installed; found '" << file.path << "'";
  switch (RunWithOwnDisplay()) {
    case DisplayRun::InChild: return;
    case DisplayRun::NoServer: GTEST_SKIP() << "no display, and Xvfb cannot start";
    case DisplayRun::Here: break;
  }
  testkit::ScratchDir dir;
  platform::SdlWindowHost window(true);
  std::string error;
  if (!window.Init(&error)) GTEST_SKIP() << "no SDL video: " << error;
  ASSERT_TRUE(window.CreateMainWindow(640, 480));
  window.Show(platform::ShowMode::Normal);
  window.EnableCapture(true);
  platform::video::SetPresenter(&window);
  for (ScreenMode m : {ScreenMode{Mode::D3D32, false}, ScreenMode{Mode::DD16_565, false}}) {
    SCOPED_TRACE(m.Name());
    ScreenSession session(m);
    ASSERT_TRUE(session.Ok());
    {
      Font font;
      font.Create("ＭＳ ゴシック", 0, 16, 16, 16, 241, 0, 0, nullptr, 1, 240, nullptr, 1);
      const std::string text = "日本語の文字表示テスト";  // 11 characters, some outside the cache list
      DDFill(&BackBuffer, 16);
      font.Draw(&BackBuffer, 40, 40, text, 0);
      font.Draw(&BackBuffer, 40, 80, "ゲーム開始", 0);
      session.Present();
      // Presented on this thread, the window's own: drawn and captured at once.
      const platform::video::Frame shot = OpaqueShot(window.CapturedFrame());
      ASSERT_EQ(shot.width, 640);
      ASSERT_EQ(shot.height, 480);
      {
        // Kept for review next to the golden-frame output.
        std::filesystem::create_directories(GoldenOutDir());
        auto png = EncodePng(shot);
        std::ofstream(GoldenOutDir() + "/font_window_" + m.Name() + ".png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
      }
      const std::uint32_t bg = shot.At(0, 0);
      auto inkIn = [&](int cx, int cy) {
        int n = 0;
        for (int y = cy; y < cy + 16; ++y)
          for (int x = cx; x < cx + 16; ++x) n += (shot.At(x, y) & 0xFFFFFF) != (bg & 0xFFFFFF);
        return n;
      };
      for (int k = 0; k < 11; ++k) EXPECT_GT(inkIn(40 + 16 * k, 40), 8) << "cell " << k;
      for (int k = 0; k < 5; ++k) EXPECT_GT(inkIn(40 + 16 * k, 80), 8) << "cell " << k;
      EXPECT_EQ(inkIn(40 + 16 * 12, 40), 0);
    }
  }
  platform::video::SetPresenter(nullptr);
  window.DestroyMainWindow();
}
