// The surfaces the scenes and the stage keep themselves, after a loss of the
// drawing surfaces (MORVANE_TEST_DEVICE_LOSS), headless: the free stage list
// (the select lists' surface), the options screen and the world map's
// ranking panel, drawn once and copied every frame, are drawn again, and the
// stage's pictures are loaded again, and a message on screen is rendered
// again onto a fresh surface, so the frame after the loss is the frame of a
// run without it.
#include <gtest/gtest.h>

#include "tests/support/drawing_project.h"
#include "tests/support/player_runs.h"
#include "tests/support/room_project.h"
#include "tests/support/story_project.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

}  // namespace

TEST(WindowAndDisplay, TheSelectListOptionsAndRankingPanelComeBackAfterALoss) {
  testkit::ScratchDir dir;
  struct Screen {
    const char* name;
    const char* keys;
    int lossFrame;  // once the screen shows
  };
  const Screen screens[] = {
      {"free", "60 DOWN\n61\n62 DOWN\n63\n64 DOWN\n65\n66 Z\n67\n", 200},
      {"options", "60 UP\n61\n62 UP\n63\n64 Z\n65\n", 200},
      // New game on slot 1, a step onto the stage's point, the panel on.
      {"panel", "60 Z\n61\n100 Z\n101\n260 RIGHT\n261\n290 C\n291\n", 330},
  };
  const char* const modes[] = {"Direct3D=0\nWindowMode=1\nBpp=32\nShowFps=0\nReplay_AutomaticSave=2\nExit\n",
                               "Direct3D=1\nWindowMode=1\nBpp=32\nVSync=1\nShowFps=0\nReplay_AutomaticSave=2\nExit\n"};
  std::vector<e2e::Run> runs;
  std::vector<fs::path> roots;
  for (const Screen& s : screens) {
    for (int m = 0; m < 2; ++m) {
      // Under Direct3D the panel drawn again after the loss takes the
      // animated colours of that moment: the frames differ by design.
      if (m == 1 && std::string(s.name) == "panel") continue;
      for (bool loss : {false, true}) {
        const fs::path root = dir / (std::string(s.name) + (m ? "_d3d" : "_dd") + (loss ? "_lost" : "_kept"));
        storyproject::WriteStoryProject(root);
        testkit::WriteText(root / "System.ini", modes[m]);
        std::vector<std::string> env = {"MORVANE_TEST_BOX_GLYPHS=1"};
        if (loss) env.push_back("MORVANE_TEST_DEVICE_LOSS=" + std::to_string(s.lossFrame));
        runs.push_back(e2e::TracedRun(kPlayer, root, s.keys, s.lossFrame + 40,
                                      {"--dump-frame", (root / "last.bmp").string()}, env));
        roots.push_back(root);
      }
    }
  }
  const auto results = e2e::RunAll(runs, 6);
  for (std::size_t i = 0; i < roots.size(); i += 2) {
    SCOPED_TRACE(roots[i].filename().string());
    e2e::ExpectCleanRun(roots[i], results[i]);
    e2e::ExpectCleanRun(roots[i + 1], results[i + 1]);
    e2e::Frame kept, lost;
    ASSERT_TRUE(e2e::LoadFrame(roots[i] / "last.bmp", kept));
    ASSERT_TRUE(e2e::LoadFrame(roots[i + 1] / "last.bmp", lost));
    ASSERT_EQ(kept.width, lost.width);
    EXPECT_EQ(e2e::DifferingPixels(kept, lost), 0) << "the frame after the loss is not that of a run without it";
  }
}

// The stage's own pictures after a loss under DirectDraw: the own-bitmap
// block and item of the drawing checks' stage are loaded again from their
// file and the large range circle (drawn through a work surface of the
// stage) is drawn again, at 32 bits in a window and 8 bits full screen.
TEST(WindowAndDisplay, TheStagePicturesComeBackAfterALoss) {
  testkit::ScratchDir dir;
  const char* const modes[] = {"Direct3D=0\nWindowMode=1\nBpp=32\nShowFps=0\nExit\n",
                               "Direct3D=0\nWindowMode=0\nBpp=8\nShowFps=0\nExit\n"};
  std::vector<e2e::Run> runs;
  std::vector<fs::path> roots;
  for (int m = 0; m < 2; ++m) {
    for (bool loss : {false, true}) {
      const fs::path root = dir / (std::string(m ? "dd8" : "dd32") + (loss ? "_lost" : "_kept"));
      drawtest::WriteDrawingProject(root, modes[m]);
      std::vector<std::string> env;
      if (loss) env.push_back("MORVANE_TEST_DEVICE_LOSS=60");
      runs.push_back(e2e::TracedRun(kPlayer, root, "", 100,
                                    {"--dump-frame", (root / "last.bmp").string(), "data/levx/draw.levx"}, env));
      roots.push_back(root);
    }
  }
  const auto results = e2e::RunAll(runs, 4);
  for (std::size_t i = 0; i < roots.size(); i += 2) {
    SCOPED_TRACE(roots[i].filename().string());
    e2e::ExpectCleanRun(roots[i], results[i]);
    e2e::ExpectCleanRun(roots[i + 1], results[i + 1]);
    e2e::Frame kept, lost;
    ASSERT_TRUE(e2e::LoadFrame(roots[i] / "last.bmp", kept));
    ASSERT_TRUE(e2e::LoadFrame(roots[i + 1] / "last.bmp", lost));
    ASSERT_EQ(kept.width, lost.width);
    EXPECT_EQ(e2e::DifferingPixels(kept, lost), 0) << "the frame after the loss is not that of a run without it";
  }
}

// 8-bit DirectDraw renders a message without clearing its surface: after a
// loss the message goes onto a fresh surface (not onto what the lost one
// held, which would show as an opaque box around the text).
TEST(WindowAndDisplay, AMessageOnScreenComesBackAfterALossAtEightBits) {
  testkit::ScratchDir dir;
  std::vector<e2e::Run> runs;
  std::vector<fs::path> roots;
  for (bool loss : {false, true}) {
    const fs::path root = dir / (loss ? "lost" : "kept");
    drawtest::DrawingOptions o;
    o.editStage = [](StageRecord& st) {
      std::vector<std::int32_t> message(21, 0);
      message[6] = 1;  // stays on screen, no wait
      st.m_vecPlacedCharas.At(0).m_vecFlows.push_back(roomproject::Flow(
          roomproject::kTrigAlways, {roomproject::Cmd(roomproject::kMessage, message, "HELLO"), roomproject::EndThisFlow()}));
    };
    drawtest::WriteDrawingProject(root, "Direct3D=0\nWindowMode=0\nBpp=8\nShowFps=0\nExit\n", o);
    std::vector<std::string> env = {"MORVANE_TEST_BOX_GLYPHS=1"};
    if (loss) env.push_back("MORVANE_TEST_DEVICE_LOSS=60");
    runs.push_back(
        e2e::TracedRun(kPlayer, root, "", 100, {"--dump-frame", (root / "last.bmp").string(), "data/levx/draw.levx"}, env));
    roots.push_back(root);
  }
  const auto results = e2e::RunAll(runs, 2);
  e2e::ExpectCleanRun(roots[0], results[0]);
  e2e::ExpectCleanRun(roots[1], results[1]);
  e2e::Frame kept, lost;
  ASSERT_TRUE(e2e::LoadFrame(roots[0] / "last.bmp", kept));
  ASSERT_TRUE(e2e::LoadFrame(roots[1] / "last.bmp", lost));
  ASSERT_EQ(kept.width, lost.width);
  EXPECT_EQ(e2e::DifferingPixels(kept, lost), 0) << "the message after the loss is not that of a run without it";
}
