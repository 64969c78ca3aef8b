// A drawing device lost in the middle of play, through the running player
// (MORVANE_TEST_DEVICE_LOSS): under DirectDraw the video-memory surfaces,
// under Direct3D the whole device (in full screen the player gets it back
// when the game is activated again). The player restores them from their
// files and draws on: the play and the last frame are those of a run
// without the loss.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "project/effect_records.h"
#include "tests/support/drawing_project.h"
#include "tests/support/player_runs.h"
#include "tests/support/room_project.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

e2e::Run StageRun(const fs::path& root, const std::string& stage, int frames, const std::string& keys,
                  int lossFrame) {
  testkit::WriteText(root / "keys.txt", keys);
  std::vector<std::string> args = {kPlayer, "-C", root.string(), "--headless", "--unpaced"};
  for (const std::string& a :
       {std::string("--frames"), std::to_string(frames), std::string("--keys"), (root / "keys.txt").string(),
        std::string("--state-hashes"), (root / "hashes.txt").string(), std::string("--dump-frame"),
        (root / "frame.bmp").string(), stage})
    args.push_back(a);
  std::vector<std::string> env = {e2e::RuntimeEnv(root)};
  if (lossFrame >= 0) env.push_back("MORVANE_TEST_DEVICE_LOSS=" + std::to_string(lossFrame));
  return {args, env, 600000, false};
}

// The pixels where two dumped frames differ (-1 when they differ in size).
int DifferingPixels(const fs::path& a, const fs::path& b) {
  e2e::Frame fa, fb;
  if (!e2e::LoadFrame(a, fa) || !e2e::LoadFrame(b, fb)) return -1;
  return e2e::DifferingPixels(fa, fb);
}

}  // namespace

TEST(WindowAndDisplay, PlayAndFrameAfterADeviceLossAreThoseOfARunWithoutIt) {
  testkit::ScratchDir dir;
  constexpr int kFrames = 420;
  constexpr int kLossFrame = 300;  // during the walk
  const e2e::StagePlay& play = e2e::StagePlays().front();
  const std::string keys = e2e::StageClearKeys(play, 0);
  struct Mode {
    const char* name;
    const char* ini;
  };
  // Headless, the desktop has 32 bits: 32 bits runs in a window, 8 and 16
  // bits full screen. Direct3D restores a lost device by itself in a window;
  // full screen, once the game is activated again.
  const Mode modes[] = {
      {"DD8", "Direct3D=0\nWindowMode=0\nBpp=8\nShowFps=0\nExit\n"},
      {"DD32", "Direct3D=0\nWindowMode=1\nBpp=32\nShowFps=0\nExit\n"},
      {"D3D32", "Direct3D=1\nWindowMode=1\nBpp=32\nVSync=1\nShowFps=0\nExit\n"},
      {"D3D16", "Direct3D=1\nWindowMode=0\nBpp=16\nVSync=1\nShowFps=0\nExit\n"},
  };
  std::vector<e2e::Run> runs;
  std::vector<fs::path> roots;
  for (const Mode& m : modes) {
    for (int loss : {-1, kLossFrame}) {
      const fs::path root = dir / (std::string(m.name) + (loss < 0 ? "_kept" : "_lost"));
      e2e::CopyDemo(root);
      e2e::ReplaceFile(root / "System.ini", std::vector<std::uint8_t>(m.ini, m.ini + std::strlen(m.ini)));
      runs.push_back(StageRun(root, play.file, kFrames, keys, loss));
      roots.push_back(root);
    }
  }
  const auto results = e2e::RunAll(runs, 6);
  for (std::size_t i = 0; i < std::size(modes); ++i) {
    SCOPED_TRACE(modes[i].name);
    const fs::path& kept = roots[2 * i];
    const fs::path& lost = roots[2 * i + 1];
    e2e::ExpectCleanRun(kept, results[2 * i]);
    e2e::ExpectCleanRun(lost, results[2 * i + 1]);
    const std::string hashes = ReadText(kept / "hashes.txt");
    EXPECT_FALSE(hashes.empty());
    EXPECT_EQ(ReadText(lost / "hashes.txt"), hashes);
    e2e::Frame a;
    ASSERT_TRUE(e2e::LoadFrame(kept / "frame.bmp", a));
    EXPECT_GT(e2e::ColourCount(a), 8);
    EXPECT_EQ(DifferingPixels(kept / "frame.bmp", lost / "frame.bmp"), 0);
  }
}

// Direct3D in a window with the font cache on: the reset after the loss
// redraws the glyph caches, which opens the frame's scene; the frame draws
// on in it. Each of the frames right after the restore is the frame of a run
// without the loss (the last frame of runs of 151, 152 and 153 frames), and
// no scene fails to begin.
TEST(WindowAndDisplay, FramesRightAfterARestoreWithTheFontCacheAreDrawnWhole) {
  testkit::ScratchDir dir;
  constexpr int kLossFrame = 150;
  const e2e::StagePlay& play = e2e::StagePlays().front();
  const std::string keys = e2e::StageClearKeys(play, 0);
  const char* ini = "Direct3D=1\nWindowMode=1\nBpp=32\nVSync=1\nD3D_FontCache=1\nShowFps=0\nExit\n";
  const int frameCounts[] = {kLossFrame + 1, kLossFrame + 2, kLossFrame + 3};
  std::vector<e2e::Run> runs;
  std::vector<fs::path> roots;
  for (int frames : frameCounts) {
    for (int loss : {-1, kLossFrame}) {
      const fs::path root = dir / (std::to_string(frames) + (loss < 0 ? "_kept" : "_lost"));
      e2e::CopyDemo(root);
      e2e::ReplaceFile(root / "System.ini", std::vector<std::uint8_t>(ini, ini + std::strlen(ini)));
      runs.push_back(StageRun(root, play.file, frames, keys, loss));
      roots.push_back(root);
    }
  }
  const auto results = e2e::RunAll(runs, 6);
  for (std::size_t i = 0; i < std::size(frameCounts); ++i) {
    SCOPED_TRACE(::testing::Message() << "frame " << frameCounts[i]);
    const fs::path& kept = roots[2 * i];
    const fs::path& lost = roots[2 * i + 1];
    e2e::ExpectCleanRun(kept, results[2 * i]);
    e2e::ExpectCleanRun(lost, results[2 * i + 1]);
    EXPECT_EQ(ReadText(lost / "hashes.txt"), ReadText(kept / "hashes.txt"));
    EXPECT_EQ(DifferingPixels(kept / "frame.bmp", lost / "frame.bmp"), 0);
    for (const std::string& line : e2e::ReportLinesOf(lost))
      EXPECT_EQ(line.find("BeginScene Err"), std::string::npos) << line;
  }
}

namespace {

struct EffectStage {
  int bpp = 16;
  int kind = 0;      // the looped screen effect the hero starts at once (0: none)
  int stopAfter = 0; // tenths of a second after which a flow stops it (0: never)
  // Two characters from the project's own bitmap, facing left and right
  // (the right one drawn from the bitmap's mirrored copy), whose cells are
  // not symmetric.
  bool ownCharacters = false;
};

// The drawing checks' project in Direct3D full screen whose stage shows a
// picture of stripes, several of them full-blue colours (0xFF69FF, blue,
// white, pink), with the hero's screen effect.
void WriteEffectStage(const fs::path& root, const EffectStage& e) {
  using namespace roomproject;
  drawtest::DrawingOptions o;
  o.editDatabase = [&e](ProjectDatabase& db) {
    db.m_vecScrEffect.resize(2);
    ScrEffect& effect = db.m_vecScrEffect.At(1);
    effect.m_nKind = e.kind;
    effect.m_nParam = {60, 5, 10, 40, 20};
  };
  o.editStage = [&e](StageRecord& st) {
    BackgroundLayer stripes;
    stripes.m_nFillColor = 0;
    stripes.m_strPicture = "bmp\\Stripes.bmp";
    st.m_vecLayers.clear();
    st.m_vecLayers.push_back(stripes);
    if (e.kind != 0) {
      std::vector<FlowCommand> commands = {Cmd(31, {1, 0, 1})};
      if (e.stopAfter > 0) {
        commands.push_back(Cmd(kWait, {}, "", e.stopAfter));
        commands.push_back(Cmd(31, {0, 0, 0}));
      }
      commands.push_back(EndThisFlow());
      HeroOf(st).m_vecFlows.push_back(Flow(kTrigAlways, commands));
    }
    if (e.ownCharacters) {
      for (int dir : {0, 1}) {
        CharaDef c;
        c.m_sX = static_cast<std::int16_t>(14 + 2 * dir);
        c.m_sY = 9;
        c.m_sGraphic = 1;
        c.m_byGraphicKind = 4;
        c.m_byDir = static_cast<std::int8_t>(dir);
        c.m_nHeldItem = -1;
        c.m_byKind = 2;
        st.m_vecPlacedCharas.push_back(c);
      }
    }
  };
  const DatabaseSizes* previousSizes = &GetDatabaseSizes();
  testkit::StubDatabaseSizes sizes;
  sizes.screenEffect = 2;
  SetDatabaseSizes(&sizes);
  drawtest::WriteDrawingProject(
      root, "Direct3D=1\nWindowMode=0\nBpp=" + std::to_string(e.bpp) + "\nVSync=1\nShowFps=0\nExit\n", o);
  SetDatabaseSizes(previousSizes);
  drawtest::Write(root / "bmp" / "Stripes.bmp", drawtest::Bmp24(640, 480, [](int x, int) -> std::uint32_t {
                    const std::uint32_t stripes[] = {0xFF69FF, 0x0000FF, 0xFFFFFF, 0x123456,
                                                     0xFF00FF, 0x00FFFF, 0xF8FCF8, 0x808080};
                    return stripes[x / 80];
                  }));
  if (e.ownCharacters) {
    // A narrow dark band on the left of each cell, green on the right.
    drawtest::Write(root / "bmp" / "Own.bmp", drawtest::Bmp8(128, 64, [](int x, int y) {
                      return x % 32 < 2 || y % 32 < 2 ? 0 : x % 32 < 12 ? 200 : 40;
                    }));
  }
}

// A run of that stage for `frames` frames, the device lost at `loss` (-1: never).
e2e::Run EffectStageRun(const fs::path& root, int frames, int loss) {
  e2e::Run run = e2e::FrameDumpRun(root, frames, {"data/levx/draw.levx"});
  if (loss >= 0) run.env.push_back("MORVANE_TEST_DEVICE_LOSS=" + std::to_string(loss));
  return run;
}

// Each case's project, written by write(folder, case) twice, run for
// `frames` frames without a loss ("NAME kept") and with the device lost
// at `loss` ("NAME lost"), each run ending cleanly: the folders, case i's
// run without the loss at 2i, with it at 2i + 1.
template <class Case, std::size_t N, class Write>
std::vector<fs::path> RunKeptAndLost(const fs::path& dir, const Case (&cases)[N], int frames, int loss, Write write) {
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
  for (const Case& c : cases) {
    for (int at : {-1, loss}) {
      roots.push_back(dir / (std::string(c.name) + (at < 0 ? " kept" : " lost")));
      write(roots.back(), c);
      runs.push_back(EffectStageRun(roots.back(), frames, at));
    }
  }
  e2e::RunAllClean(roots, runs);
  return roots;
}

}  // namespace

// Direct3D in full screen, at 16 and 32 bits: the stage runs a looped
// screen effect from its start, so that it is drawn into the virtual back
// buffer and the effect's work surfaces exist when the device is lost
// (frame 30). The game gets the device back when it is activated again
// after the frame of the loss; 15 frames later the frame is that of a run
// without the loss, pixel for pixel, and the play is the same. The effect
// shows: each frame differs from the same stage's without one.
TEST(WindowAndDisplay, AFullScreenDirect3DPictureComesBackWholeAfterALossDuringAScreenEffect) {
  constexpr int kFrames = 45, kLossFrame = 30;
  struct Case {
    const char* name;
    int bpp;
    int kind;  // 0: no effect
  };
  const Case cases[] = {{"16 none", 16, 0}, {"16 move", 16, 1}, {"16 wave", 16, 6},
                        {"16 mosaic", 16, 13}, {"32 none", 32, 0}, {"32 wave", 32, 6}};
  testkit::ScratchDir dir;
  auto write = [](const fs::path& root, const Case& c) {
    EffectStage e;
    e.bpp = c.bpp;
    e.kind = c.kind;
    WriteEffectStage(root, e);
  };
  const std::vector<fs::path> roots = RunKeptAndLost(dir.Path(), cases, kFrames, kLossFrame, write);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const fs::path& kept = roots[2 * i];
    const fs::path& lost = roots[2 * i + 1];
    const std::string trace = ReadText(kept / "stage.txt");
    EXPECT_FALSE(trace.empty());
    EXPECT_EQ(ReadText(lost / "stage.txt"), trace);
    const e2e::Frame a = e2e::WholeFrameOf(kept), b = e2e::WholeFrameOf(lost);
    EXPECT_GT(e2e::PixelsOfColour(a, 0xFF69FF), 1000);
    EXPECT_EQ(e2e::DifferingPixels(a, b), 0);
    if (cases[i].kind != 0) {
      // The stage without an effect at the same depth is the first case of its depth.
      const std::size_t plain = cases[i].bpp == 16 ? 0 : 4;
      EXPECT_GT(e2e::DifferingPixels(a, e2e::WholeFrameOf(roots[2 * plain])), 1000);
    }
  }
}

// The reset runs in the first draw after the game is activated again. When
// a flow stops the screen effect, that draw is the copy of the virtual back
// buffer into the back buffer (the effect's end switches the buffer off
// before the stage draws). The sheets the reset makes again are drawn as
// outside that copy: the character drawn from the own bitmap's mirrored
// copy still shows it mirrored. The device is lost at each of the frames
// around the one whose flow stops the effect; 30 frames later each frame is
// that of a run without the loss.
TEST(WindowAndDisplay, AResetInTheCopyOfTheVirtualBackBufferMakesTheMirroredSheetsAgain) {
  constexpr int kFrames = 70;
  const int lossFrames[] = {-1, 39, 40, 41};
  testkit::ScratchDir dir;
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
  for (int loss : lossFrames) {
    roots.push_back(dir / (loss < 0 ? std::string("kept") : "lost at " + std::to_string(loss)));
    EffectStage e;
    e.kind = 6;
    e.stopAfter = 5;
    e.ownCharacters = true;
    WriteEffectStage(roots.back(), e);
    runs.push_back(EffectStageRun(roots.back(), kFrames, loss));
  }
  e2e::RunAllClean(roots, runs);
  const e2e::Frame kept = e2e::WholeFrameOf(roots[0]);
  // The two characters from the own bitmap: the band of colour 200 on the
  // left of the one facing left, on the right of the one facing right.
  const std::uint32_t band = drawtest::MiniColour(200);
  auto bandPixels = [&](const e2e::Frame& f, int x0, int x1) {
    int n = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = x0; x < x1; ++x) n += (f.At(x, y) & 0xF8F8F8u) == (band & 0xF8F8F8u);
    return n;
  };
  EXPECT_GT(bandPixels(kept, 14 * 32, 14 * 32 + 16), 100);
  EXPECT_GT(bandPixels(kept, 16 * 32 + 16, 17 * 32), 100);
  for (std::size_t i = 1; i < roots.size(); ++i) {
    SCOPED_TRACE(roots[i].filename().string());
    EXPECT_EQ(e2e::DifferingPixels(kept, e2e::WholeFrameOf(roots[i])), 0);
  }
}

// Direct3D, in a window and full screen: the device is lost at frame 30,
// in play or in the middle of a message that waits for a key. The frame
// that gets it back (the second after the loss) is drawn whole: the blank
// pictures the reset makes again (the shot cells the blocks and items of
// graphic kind 3 are drawn from) are drawn anew before anything uses them,
// and the frame is that of a run without the loss, pixel for pixel.
TEST(WindowAndDisplay, TheFrameThatGetsTheDeviceBackIsDrawnWhole) {
  using namespace roomproject;
  constexpr int kLossFrame = 30, kFrames = kLossFrame + 2;
  struct Case {
    const char* name;
    const char* ini;
    bool inWait;
  };
  const Case cases[] = {
      {"32 window", "Direct3D=1\nWindowMode=1\nBpp=32\nVSync=1\nShowFps=0\nExit\n", false},
      {"32 window, wait", "Direct3D=1\nWindowMode=1\nBpp=32\nVSync=1\nShowFps=0\nExit\n", true},
      {"16 full screen", "Direct3D=1\nWindowMode=0\nBpp=16\nVSync=1\nShowFps=0\nExit\n", false},
      {"16 full screen, wait", "Direct3D=1\nWindowMode=0\nBpp=16\nVSync=1\nShowFps=0\nExit\n", true},
  };
  testkit::ScratchDir dir;
  auto write = [](const fs::path& root, const Case& c) {
    drawtest::DrawingOptions o;
    if (c.inWait) {
      o.editStage = [](StageRecord& st) {
        std::vector<std::int32_t> message(21, 0);
        message[1] = 160;
        message[2] = 200;
        message[8] = 1;  // waits for a key
        HeroOf(st).m_vecFlows.push_back(Flow(kTrigAlways, {Cmd(kMessage, message, "HELLO"), EndThisFlow()}));
      };
    }
    drawtest::WriteDrawingProject(root, c.ini, o);
  };
  const std::vector<fs::path> roots = RunKeptAndLost(dir.Path(), cases, kFrames, kLossFrame, write);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const fs::path& kept = roots[2 * i];
    const fs::path& lost = roots[2 * i + 1];
    const std::string trace = ReadText(kept / "stage.txt");
    // The message's wait holds the play from its first frames on.
    EXPECT_EQ(trace.find("wait") != std::string::npos, cases[i].inWait);
    EXPECT_EQ(ReadText(lost / "stage.txt"), trace);
    const e2e::Frame a = e2e::WholeFrameOf(kept), b = e2e::WholeFrameOf(lost);
    EXPECT_EQ(e2e::PixelsOfColour(b, 0xFF00FF), e2e::PixelsOfColour(a, 0xFF00FF)) << "opaque key colour shows";
    EXPECT_EQ(e2e::DifferingPixels(a, b), 0);
  }
}
