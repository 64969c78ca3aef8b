// The display's video memory through the running player (headless): the
// display report says what the screen's surfaces leave of it, and under
// DirectDraw the pictures and message windows of a stage go to system memory
// once less than a fifth of it is free (MORVANE_TEST_VIDEO_MEMORY gives the
// display a small video memory). The stage trace says where each picture and
// message window keeps its surface and what the video memory has left.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "project/effect_records.h"
#include "tests/support/drawing_project.h"
#include "tests/support/player_runs.h"
#include "tests/support/room_project.h"
#include "tests/support/stage_builder.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using namespace roomproject;

namespace {

constexpr std::int64_t kMB = 1 << 20;

// The value of the report line that starts with `key` ("" when there is none).
std::string ReportValue(const fs::path& root, const std::string& key) {
  for (const std::string& line : e2e::ReportLinesOf(root))
    if (line.rfind(key, 0) == 0) return line.substr(key.size());
  return "";
}

std::string MegaBytes(std::int64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3fMB", static_cast<double>(bytes) / kMB);
  return text;
}

}  // namespace

// Right after the start of the drawing device the report gives the video
// memory (512 MB) and what is left once the screen's surfaces are made:
// DirectDraw full screen the primary surface and its back buffer at the
// screen's depth, in a window the primary surface and the back buffer at the
// desktop's (32 bits); Direct3D its two screen-sized render targets (the
// virtual back buffer and the effects' work picture) at the texture depth.
TEST(WindowAndDisplay, TheDisplayReportShowsTheVideoMemoryTheScreenLeaves) {
  struct Mode {
    const char* name;
    const char* ini;
    std::int64_t screenBytes;
  };
  const std::int64_t total = 512 * kMB, screen = 640 * 480;
  const Mode modes[] = {{"DD8", "Direct3D=0\nWindowMode=0\nBpp=8\nShowFps=0\nExit\n", 2 * screen},
                        {"DD16", "Direct3D=0\nWindowMode=0\nBpp=16\nShowFps=0\nExit\n", 2 * screen * 2},
                        {"DD32", "Direct3D=0\nWindowMode=1\nBpp=32\nShowFps=0\nExit\n", 2 * screen * 4},
                        {"D3D16", "Direct3D=1\nWindowMode=0\nBpp=16\nShowFps=0\nExit\n", 2 * screen * 2},
                        {"D3D32", "Direct3D=1\nWindowMode=1\nBpp=32\nShowFps=0\nExit\n", 2 * screen * 4}};
  testkit::ScratchDir dir;
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
  for (const Mode& m : modes) {
    roots.push_back(dir / m.name);
    drawtest::WriteDrawingProject(roots.back(), m.ini);
    runs.push_back(e2e::FrameDumpRun(roots.back(), 5, {"data/levx/draw.levx"}));
  }
  e2e::RunAllClean(roots, runs);
  for (std::size_t i = 0; i < roots.size(); ++i) {
    SCOPED_TRACE(modes[i].name);
    const std::int64_t left = total - modes[i].screenBytes;
    if (std::string(modes[i].name).rfind("DD", 0) == 0) {
      EXPECT_EQ(ReportValue(roots[i], "VRAM Total : "), MegaBytes(total));
      EXPECT_EQ(ReportValue(roots[i], "VRAM Free : "), MegaBytes(left));
      EXPECT_EQ(ReportValue(roots[i], "TextureMem : "), "");
    } else {
      EXPECT_EQ(ReportValue(roots[i], "TextureMem : "), std::to_string(left >> 20) + "MB");
      EXPECT_EQ(ReportValue(roots[i], "VRAM Free : "), "");
    }
  }
}

// DirectDraw at 8 bits, full screen, on a display of 8 MB of video memory.
// The hero's flow shows a picture at half size (system memory at once: the
// display does not stretch it), then one 512 x 512 picture (256 KB) every
// tenth of a second, all kept on screen, then a message window. Each picture
// made while at least a fifth of the video memory (1.6 MB) is free goes to
// video memory, the others and the message window to system memory, though
// they would still fit in video memory. A display of 512 MB keeps them all in
// video memory.
TEST(WindowAndDisplay, PicturesAndMessagesGoToSystemMemoryWhenVideoMemoryRunsLow) {
  constexpr int kPictures = 24;
  testkit::ScratchDir dir;
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
  for (int videoMB : {8, 512}) {
    roots.push_back(dir / ("vram" + std::to_string(videoMB)));
    const fs::path& root = roots.back();
    drawtest::DrawingOptions o;
    o.boxOverlay = false;
    o.editDatabase = [](ProjectDatabase& db) {
      db.m_vecPicture.resize(3);
      db.m_vecPicture.At(1).m_strFile = "bmp\\Small.bmp";
      db.m_vecPicture.At(2).m_strFile = "bmp\\Large.bmp";
    };
    o.editStage = [](StageRecord& st) {
      // Number, position type 3 (a screen point), x, y, offsets, layer, size,
      // display mode 1 (stays), the rest 0.
      auto picture = [](int number, int size) {
        return Cmd(kShowPicture, {number, 3, 0, 0, 0, 0, 0, size, 1, 0, 0, 0, 0, 0, 0});
      };
      std::vector<FlowCommand> commands = {picture(1, 50)};
      for (int k = 0; k < kPictures; ++k) {
        commands.push_back(Cmd(kWait, {}, "", 1));
        commands.push_back(picture(2, 100));
      }
      std::vector<std::int32_t> message(21, 0);
      message[6] = 1;  // stays on screen, no wait
      commands.push_back(Cmd(kWait, {}, "", 1));
      commands.push_back(Cmd(kMessage, message, "HELLO"));
      commands.push_back(EndThisFlow());
      HeroOf(st).m_vecFlows.push_back(Flow(kTrigAlways, commands));
    };
    const DatabaseSizes* previousSizes = &GetDatabaseSizes();
    testkit::StubDatabaseSizes sizes;
    sizes.picture = 3;
    SetDatabaseSizes(&sizes);
    drawtest::WriteDrawingProject(root, "Direct3D=0\nWindowMode=0\nBpp=8\nShowFps=0\nExit\n", o);
    SetDatabaseSizes(previousSizes);
    drawtest::Write(root / "bmp" / "Small.bmp", drawtest::Bmp8(64, 64, [](int x, int) { return 40 + x % 8; }));
    drawtest::Write(root / "bmp" / "Large.bmp", drawtest::Bmp8(512, 512, [](int x, int y) { return 100 + (x + y) % 16; }));
    runs.push_back(e2e::TracedRun(MORVANE_PLAYER_PATH, root, "", 7 * kPictures + 30, {"data/levx/draw.levx"},
                                  {"MORVANE_STAGE_TRACE=" + (root / "stage.txt").string(),
                                   "MORVANE_TEST_VIDEO_MEMORY=" + std::to_string(videoMB)}));
  }
  e2e::RunAllClean(roots, runs);
  for (std::size_t r = 0; r < roots.size(); ++r) {
    SCOPED_TRACE(roots[r].filename().string());
    const bool small = r == 0;
    // Per frame of play: where each picture and message keeps its surface,
    // and the video memory left (MB) at the frame's end.
    struct Frame {
      std::vector<std::pair<int, std::string>> pictures;
      std::vector<std::string> messages;
      int freeMB = -1, totalMB = -1;
    };
    std::vector<Frame> frames;
    for (const std::string& line : TraceLines(roots[r] / "stage.txt")) {
      std::istringstream w(line);
      std::string tag, word, memory;
      w >> tag;
      if (tag == "frame") {
        frames.emplace_back();
      } else if (frames.empty()) {
        continue;
      } else if (tag == "picture") {
        int number = 0;
        w >> number >> word >> memory;
        frames.back().pictures.push_back({number, memory});
      } else if (tag == "message") {
        int kind = 0, x = 0, y = 0;
        w >> kind >> x >> y >> word >> memory;
        frames.back().messages.push_back(memory);
      } else if (tag == "video-memory") {
        w >> frames.back().freeMB >> frames.back().totalMB;
      }
    }
    ASSERT_FALSE(frames.empty());
    const Frame& last = frames.back();
    ASSERT_EQ(last.pictures.size(), std::size_t(kPictures + 1));
    ASSERT_EQ(last.messages.size(), 1u);
    EXPECT_EQ(last.totalMB, small ? 8 : 512);
    EXPECT_EQ(last.pictures[0], (std::pair<int, std::string>{1, "system"})) << "the half-size picture";
    // Each new picture (and the message) against what was free before it came.
    int video = 0, system = 0;
    for (std::size_t f = 1; f < frames.size(); ++f) {
      const Frame& before = frames[f - 1];
      const bool low = before.freeMB * 5 < before.totalMB;
      for (std::size_t k = before.pictures.size(); k < frames[f].pictures.size(); ++k) {
        if (k == 0) continue;
        EXPECT_EQ(frames[f].pictures[k].second, low ? "system" : "video")
            << "picture " << k << " at frame " << f << " with " << before.freeMB << " of " << before.totalMB << " MB free";
        // It would have fitted in video memory: the rule put it in system memory.
        if (low) {
          EXPECT_GE(before.freeMB, 1) << "picture " << k;
        }
        ++(low ? system : video);
      }
      if (before.messages.empty() && !frames[f].messages.empty()) {
        EXPECT_EQ(frames[f].messages[0], low ? "system" : "video") << "the message window";
      }
    }
    if (small) {
      EXPECT_GT(video, 0);
      EXPECT_GT(system, 0);
      EXPECT_EQ(last.messages[0], "system");
    } else {
      EXPECT_EQ(system, 0);
      EXPECT_EQ(last.messages[0], "video");
    }
  }
}

// A stage whose background layer shows a picture of one flat colour.
// Under DirectDraw (32 bits, in a window) a picture larger than the screen
// (1000 x 700) is kept in system memory: the video memory left is that of
// the same stage without a background, while a picture of the screen's
// size (640 x 480, 1.2 MB) stays in video memory and takes its share.
// Direct3D keeps the large one in video memory as before. Every background
// is drawn.
TEST(WindowAndDisplay, ABackgroundLargerThanTheScreenGoesToSystemMemoryUnderDirectDraw) {
  struct Case {
    const char* name;
    const char* ini;
    int width, height;  // 0: no background picture
    const char* memory;
  };
  const char* const kDD = "Direct3D=0\nWindowMode=1\nBpp=32\nShowFps=0\nExit\n";
  const char* const kD3D = "Direct3D=1\nWindowMode=1\nBpp=32\nShowFps=0\nExit\n";
  const Case cases[] = {{"dd-none", kDD, 0, 0, "-"},
                        {"dd-1000x700", kDD, 1000, 700, "system"},
                        {"dd-640x480", kDD, 640, 480, "video"},
                        {"d3d-1000x700", kD3D, 1000, 700, "video"}};
  constexpr int kBackColour = 77;
  testkit::ScratchDir dir;
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
  for (const Case& c : cases) {
    roots.push_back(dir / c.name);
    drawtest::DrawingOptions o;
    o.boxOverlay = false;
    if (c.width > 0)
      o.editStage = [](StageRecord& st) {
        BackgroundLayer back;
        back.m_nFillColor = 0;
        back.m_strPicture = "bmp\\Back.bmp";
        st.m_vecLayers.clear();
        st.m_vecLayers.push_back(back);
      };
    drawtest::WriteDrawingProject(roots.back(), c.ini, o);
    if (c.width > 0)
      drawtest::Write(roots.back() / "bmp" / "Back.bmp", drawtest::Bmp8(c.width, c.height, [](int, int) { return kBackColour; }));
    runs.push_back(e2e::FrameDumpRun(roots.back(), 10, {"data/levx/draw.levx"}));
  }
  e2e::RunAllClean(roots, runs);
  struct Seen {
    std::string background = "-";
    int freeMB = -1;
  };
  std::vector<Seen> seen;
  for (std::size_t i = 0; i < roots.size(); ++i) {
    Seen last;
    for (const std::string& line : TraceLines(roots[i] / "stage.txt")) {
      std::istringstream w(line);
      std::string tag, size, word;
      w >> tag;
      if (tag == "background") {
        int layer = 0;
        w >> layer >> size >> word >> last.background;
      } else if (tag == "video-memory") {
        w >> last.freeMB;
      }
    }
    seen.push_back(last);
  }
  for (std::size_t i = 0; i < roots.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(seen[i].background, cases[i].memory);
    ASSERT_GE(seen[i].freeMB, 0) << "no frame of the stage";
    if (cases[i].width > 0)
      EXPECT_GT(e2e::PixelsOfColour(e2e::WholeFrameOf(roots[i]), drawtest::MiniColour(kBackColour)), 640 * 480 / 2)
          << "the background is not drawn";
  }
  EXPECT_EQ(seen[1].freeMB, seen[0].freeMB) << "the large background takes video memory";
  EXPECT_LT(seen[2].freeMB, seen[0].freeMB) << "the screen-sized background takes no video memory";
}
