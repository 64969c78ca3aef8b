// Start-up's graphics steps over the real layer: the back-ends, the
// palette and transmit colour, the start-up pictures, the fonts and digit
// pictures, the alias links, a lost DirectDraw screen restored in the frame
// step, and release at shutdown.
#include <gtest/gtest.h>

#include "platform/video/presenter.h"
#include "core/report.h"
#include "gfx/gfx.h"
#include "shell/graphics.h"
#include "shell/main_window.h"
#include "shell/scene_manager.h"
#include "shell/shell_state.h"
#include "shell/startup.h"
#include "tests/support/shell_harness.h"
#include "tests/support/testkit.h"

namespace {

bool HasPart(const DDSURFACEDATA& sd) { return sd.lpDT || sd.lpDD; }

struct ModeCase {
  const char* ini;
  bool direct3D;
  int bpp;
};

TEST(GraphicsStartup, PicturesFontsAndPaletteInEveryMode) {
  const ModeCase cases[] = {
      {"Direct3D=0\nWindowMode=1\nExit\n", false, 32},
      {"Direct3D=1\nWindowMode=1\nExit\n", true, 32},
      {"Direct3D=0\nWindowMode=0\nBpp=8\nExit\n", false, 8},
      {"Direct3D=0\nWindowMode=0\nBpp=16\nExit\n", false, 16},
      {"Direct3D=1\nWindowMode=0\nBpp=16\nExit\n", true, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ini);
    testkit::ScratchDir dir;
    shelltest::WriteMiniProject(dir.Path(), c.ini);
    shelltest::ShellRun run;
    ASSERT_TRUE(run.Start());
    EXPECT_EQ(GraphicsDirect3D(), c.direct3D);
    EXPECT_EQ(nDDBpp, c.bpp);
    // At 32 bits palette entry 100 is the fixture palette's (the palette
    // picture's block holds index 100 there).
    if (c.bpp == 32) {
      EXPECT_EQ(BasePalette[100].r, ((100 >> 5) & 7) * 36);
      EXPECT_EQ(BasePalette[100].g, ((100 >> 2) & 7) * 36);
    }
    // The pictures start-up creates, and only those.
    for (int i : {PicDebug, PicLoading, PicSymbol}) EXPECT_TRUE(HasPart(g_BuiltinSurfaces[i])) << i;
    EXPECT_FALSE(HasPart(g_BuiltinSurfaces[PicWindow]));
    // The loading picture was shown once over the top-left of the screen.
    auto frame = platform::video::DefaultHeadlessPresenter().LastFrame();
    ASSERT_EQ(frame.width, 640);
    const auto& e = BasePalette[100];
    const std::uint32_t want = 0xFF000000u | (std::uint32_t(e.r) << 16) | (std::uint32_t(e.g) << 8) | e.b;
    if (c.bpp == 32) {
      EXPECT_EQ(frame.At(0, 0), want);
    }
    // Three fonts with glyphs, faces from the system data, fonts pointing at the built-ins.
    for (int i = 0; i < GlobalFontCount; ++i) {
      EXPECT_TRUE(g_Fonts[i].m_lpGlyphs != nullptr) << i;
      EXPECT_EQ(g_Fonts[i].m_lpWindowSD, &g_BuiltinSurfaces[PicWindow]);
      EXPECT_EQ(g_Fonts[i].m_lpSymbolSD, &g_BuiltinSurfaces[PicSymbol]);
      EXPECT_TRUE(HasPart(g_DigitSurfaces[i])) << i;
      EXPECT_EQ(g_DigitSurfaces[i].nWidth, g_FontDescs[i].cellWidth * 10);
    }
    // Aliased pictures share their partner's surface with Direct3D only.
    EXPECT_EQ(g_BuiltinSurfaces[3].lpAlias, c.direct3D ? &g_BuiltinSurfaces[2] : nullptr);
    EXPECT_EQ(g_BuiltinSurfaces[69].lpAlias, c.direct3D ? &g_BuiltinSurfaces[68] : nullptr);
    ExitGame();
    EXPECT_FALSE(GraphicsRunning());
    EXPECT_FALSE(HasPart(g_DigitSurfaces[0]));
    EXPECT_EQ(g_BuiltinSurfaces[3].lpAlias, nullptr);
  }
}

TEST(GraphicsStartup, MissingPicturesFailStartUp) {
  struct Case {
    const char* remove;
    const char* box;  // empty: the failure only goes to the debug log
  };
  const Case cases[] = {
      {"bmp/plt/Palette.bmp", ""},
      {"bmp/Debug.bmp", "bmp\\Debug.bmp の読み込みに失敗！"},
      {"bmp/Symbol.bmp", "bmp\\Symbol.bmp の読み込みに失敗！"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.remove);
    testkit::ScratchDir dir;
    shelltest::WriteMiniProject(dir.Path());
    std::filesystem::remove(dir / c.remove);
    shelltest::ShellRun run;
    EXPECT_FALSE(run.Start());
    const auto& boxes = run.Host().Boxes().Boxes();
    if (*c.box) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, c.box);
    } else {
      EXPECT_TRUE(boxes.empty());
    }
    ExitGame();
    EXPECT_FALSE(GraphicsRunning());
  }
  // The loading picture is optional: start-up goes on without it.
  testkit::ScratchDir dir;
  shelltest::WriteMiniProject(dir.Path());
  std::filesystem::remove(dir / "bmp/Loading.bmp");
  shelltest::ShellRun run;
  EXPECT_TRUE(run.Start());
  ExitGame();
}

TEST(GraphicsStartup, LostDirectDrawScreenIsRestoredInTheFrameStep) {
  testkit::ScratchDir dir;
  shelltest::WriteMiniProject(dir.Path(), "Direct3D=0\nWindowMode=0\nBpp=16\nExit\n");
  shelltest::ShellRun run;
  ASSERT_TRUE(run.Start());
  lpDDCon->lpDD->SimulateLoss();
  ASSERT_TRUE(DDIsPrimaryLost());
  EXPECT_EQ(g_SceneManager.RestoreSurfaces(), 1);
  EXPECT_FALSE(DDIsPrimaryLost());
  // The digit pictures are drawn again after the restore: some pixel differs from the fill.
  cSurfaceLock lock;
  ASSERT_TRUE(lock.Lock(&g_DigitSurfaces[1]));
  bool inked = false;
  auto* px = reinterpret_cast<const std::uint16_t*>(lock.m_lpBits);
  for (int y = 0; y < lock.m_nHeight && !inked; ++y)
    for (int x = 0; x < lock.m_nWidth; ++x) inked = inked || px[y * lock.m_nPitch + x] != px[0];
  lock.Unlock();
  EXPECT_TRUE(inked);
  ExitGame();
}

}  // namespace

namespace {

// A full-screen activation asks the window for a device reset. On a device
// that was never lost nothing is released or reloaded (a blank picture keeps
// what was drawn into it); after a real loss every surface is restored
// (blank ones re-created and flagged for their owners, pictures reloaded
// from their files).
TEST(GraphicsStartup, FullScreenActivationResetsOnlyALostDevice) {
  testkit::ScratchDir dir;
  shelltest::WriteMiniProject(dir.Path(), "Direct3D=1\nWindowMode=0\nBpp=32\nExit\n");
  shelltest::ShellRun run;
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(GraphicsDirect3D());
  auto work = std::make_unique<DDSURFACEDATA>();
  ASSERT_TRUE(DDCreateSurface(work.get(), 32, 32, 1, 0, 0, 0, 0));
  DDFillRect(work.get(), 0, 0, 8, 8, 200);
  auto px = [](DDSURFACEDATA* sd, int x, int y) {
    cSurfaceLock lock;
    if (!lock.Lock(sd)) return 0u;
    const std::uint32_t p = reinterpret_cast<const std::uint32_t*>(lock.m_lpBits)[y * lock.m_nPitch + x];
    lock.Unlock();
    return p;
  };
  const std::uint32_t mark = px(work.get(), 2, 2);
  DDSURFACEDATA* picture = &g_BuiltinSurfaces[PicDebug];
  const std::uint32_t pictureBefore = px(picture, 1, 1);
  int turn = 0;
  bool checkedIdle = false, checkedLoss = false;
  auto activate = [&] {
    g_bAppActive = 0;
    run.Host().Queue().Post({platform::WindowHost::MainWindowHandle, platform::WM_ACTIVATEAPP, 1, 0});
  };
  run.RunUntilQuit(5000, [&] {
    ++turn;
    if (turn == 1) activate();
    if (turn == 5) {
      // The reset the activation asked for runs at the drawing thread's next frame.
      EXPECT_TRUE(DDServiceRestoreRequest());
      EXPECT_EQ(px(work.get(), 2, 2), mark);
      EXPECT_EQ(work->bLost, 0);
      checkedIdle = true;
      lpDTCon->lpDevice->SimulateLost(true);
      activate();
    }
    if (turn == 10) {
      EXPECT_TRUE(DDServiceRestoreRequest());
      EXPECT_EQ(work->bLost, 1);
      EXPECT_NE(px(work.get(), 2, 2), mark);
      EXPECT_EQ(px(picture, 1, 1), pictureBefore);
      checkedLoss = true;
      DDReleaseSurface(work.get());
      PostMainWindowMessage(platform::WM_CLOSE);
    }
  });
  EXPECT_TRUE(checkedIdle);
  EXPECT_TRUE(checkedLoss);
}

// Error boxes over a full screen go through the layer's own box, which
// ends the frame's scene first; in a window they are ordinary boxes.
TEST(GraphicsStartup, FullScreenBoxesGoThroughTheLayer) {
  for (bool window : {false, true}) {
    SCOPED_TRACE(window ? "window" : "full screen");
    testkit::ScratchDir dir;
    shelltest::WriteMiniProject(dir.Path(), window ? "Direct3D=1\nWindowMode=1\nExit\n"
                                                   : "Direct3D=1\nWindowMode=0\nBpp=32\nExit\n");
    shelltest::ShellRun run;
    ASSERT_TRUE(run.Start());
    DDFill(&BackBuffer, 16);
    ASSERT_EQ(lpDTCon->bInScene, 1);
    ErrorBox("%s の読み込みに失敗！", "x.bmp");
    EXPECT_EQ(lpDTCon->bInScene, window ? 1 : 0);
    const auto boxes = run.Host().Boxes().Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, "x.bmp の読み込みに失敗！");
    ExitGame();
  }
  // Released, the layer takes no more boxes.
  ErrorBoxPuts("after");
}

}  // namespace
