// The start of a stage and its colours through the whole program (headless,
// frames dumped, the run's trace): the screen colour of the fixed-function
// back-end by its strength; the invincible flash under the distorting draw
// modes; HP carried above the next hero's maximum; the darkness of a sight
// shown from the first frame; the start-up setting "DD_VideoStretch" choosing
// the surface set of stretched blits; the replay's progress snapshot taken
// inside the stage; a retry from the pause menu whose flow of trigger 25
// waits on a message while the scene is still paused; and the first wait of
// a stage paced at the stage's own frame rate.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>

#include "project/effect_records.h"
#include "tests/support/player_runs.h"
#include "tests/support/drawing_project.h"
#include "tests/support/shell_process.h"
#include "tests/support/room_project.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using e2e::KeyPlan;
using namespace roomproject;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

const char* kD3D32 = "Direct3D=1\nWindowMode=1\nShowFps=0\nExit\n";
const char* kDD32 = "Direct3D=0\nWindowMode=1\nShowFps=0\nExit\n";

// A headless run of the game at root for `frames` frames with its trace and
// stage trace; the last frame dumped to frame.bmp; extra arguments last.
e2e::Run PlayerRun(const fs::path& root, int frames, const std::vector<std::string>& extra = {},
                      const std::string& keys = "") {
  std::vector<std::string> args = {"--dump-frame", (root / "frame.bmp").string()};
  args.insert(args.end(), extra.begin(), extra.end());
  return e2e::TracedRun(kPlayer, root, keys, frames, args,
                           {"MORVANE_STAGE_TRACE=" + (root / "stage.txt").string()});
}

// Runs every job (four at a time); each must end cleanly.
void RunClean(const std::vector<fs::path>& roots, const std::vector<e2e::Run>& runs) {
  const auto results = e2e::RunAll(runs, 4);
  for (std::size_t i = 0; i < runs.size(); ++i) e2e::ExpectCleanRun(roots[i], results[i]);
}

e2e::Frame FrameOf(const fs::path& root, const std::string& name = "frame.bmp") {
  e2e::Frame f;
  EXPECT_TRUE(e2e::LoadFrame(root / name, f)) << root / name;
  if (f.width != 640 || f.height != 480) {
    ADD_FAILURE() << root << ": no whole frame";
    f.width = 640;
    f.height = 480;
    f.pixels.assign(640u * 480u, 0);
  }
  return f;
}

int CountColour(const e2e::Frame& f, std::uint32_t colour) {
  int n = 0;
  for (std::uint32_t p : f.pixels) n += (p & 0xFFFFFFu) == colour;
  return n;
}

// The set-up lines of a trace.
std::vector<std::string> Setups(const fs::path& root) { return Starting(TraceLines(root / "trace.txt"), "setup "); }

using e2e::ChangeSystemData;

// A message command that holds the game until button 1 (parallel: a flow of
// trigger 25 runs only those).
FlowCommand KeyMessage() {
  std::vector<std::int32_t> message(21, 0);
  message[1] = 160;
  message[2] = 200;
  message[8] = 1;
  return Parallel(Cmd(kMessage, message, "HELLO"));
}

constexpr const char* kDrawStage = "data/levx/draw.levx";

// ---- the screen colour of the fixed-function back-end ------------------------------

// A stage with no background layer (palette colour 16, 0x009000, behind
// everything) whose hero turns the screen red at once with the given
// strength. The level is 255 - strength x 2.55: the tint keeps level / 255
// of each pixel and multiplies the rest by the colour (red takes the green
// away). Strength 0 leaves the screen as it is, 100 leaves black.
TEST(StageStartColour, TheScreenColourOfDirect3DGrowsWithItsStrength) {
  const int strengths[] = {0, 20, 50, 100};
  testkit::ScratchDir dir;
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
  for (int s : strengths) {
    roots.push_back(dir / ("strength" + std::to_string(s)));
    drawtest::DrawingOptions o;
    o.editStage = [s](StageRecord& st) {
      st.m_vecLayers.clear();
      HeroOf(st).m_vecFlows.push_back(
          Flow(kTrigAlways, {Cmd(kScreenColor, {255, 0, 0, s, 0, 0, 0, 0}), EndThisFlow()}));
    };
    drawtest::WriteDrawingProject(roots.back(), kD3D32, o);
    runs.push_back(PlayerRun(roots.back(), 40, {kDrawStage}));
  }
  RunClean(roots, runs);
  for (std::size_t i = 0; i < roots.size(); ++i) {
    const int s = strengths[i];
    const e2e::Frame f = FrameOf(roots[i]);
    const int level = static_cast<int>(255 - s * 2.55);
    const int green = static_cast<int>(std::lround(0x90 * level / 255.0));
    // An empty part of the stage, away from every block and character.
    for (const auto& [x, y] : {std::pair{320, 240}, std::pair{600, 300}}) {
      const std::uint32_t p = f.At(x, y);
      EXPECT_EQ(p & 0xFF00FFu, 0u) << "strength " << s << " at " << x << "," << y << ": " << std::hex << p;
      EXPECT_NEAR(int((p >> 8) & 0xFF), green, 2)
          << "strength " << s << " at " << x << "," << y << ": " << std::hex << p;
    }
  }
}

// ---- the invincible flash under the distorting draw modes -------------------------

// An enemy the hero hit stays invincible, flashing with animated colour 3
// (the project's switch on). Its flow runs a character effect whose value
// leaves the picture as it is: a burst of 0 pixels, an enlargement to 32
// (the drawn size) and a mosaic of 1 pixel. Each flashes exactly as the
// plain frame does on the same frame, and the flash does show.
TEST(StageStartColour, AnInvincibleCharacterFlashesUnderADistortingEffect) {
  struct Mode {
    const char* name;
    int kind, value;  // 0: no effect
    bool flash;
  };
  const Mode modes[] = {{"plain", 0, 0, true},
                        {"unflashed", 0, 0, false},
                        {"burst", 1, 0, true},
                        {"enlarge", 11, 32, true},
                        {"mosaic", 15, 1, true}};
  testkit::ScratchDir dir;
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
  for (const Mode& m : modes) {
    roots.push_back(dir / m.name);
    drawtest::DrawingOptions o;
    o.boxOverlay = false;
    o.invincibleTint = 3;
    o.compat287 = m.flash;
    if (m.kind) {
      o.editDatabase = [m](ProjectDatabase& db) {
        db.m_vecCharaEffect.resize(2);
        CharaEffect& e = db.m_vecCharaEffect.At(1);
        e.m_nKind = m.kind;
        e.m_nParam = {10, m.value, m.value, 0, 0};
      };
      o.editStage = [](StageRecord& st) {
        // The enemy on the hero's cell: the effect (looped), then the flow ends.
        CharaDef& enemy = st.m_vecPlacedCharas.At(1);
        enemy.m_vecFlows.push_back(Flow(kTrigAlways, {Cmd(30, {1, 0, 1}), EndThisFlow()}));
      };
    }
    // The stage writer checks effect numbers against the database's list.
    const DatabaseSizes* previousSizes = &GetDatabaseSizes();
    testkit::StubDatabaseSizes sizes;
    sizes.charaEffect = 2;
    SetDatabaseSizes(&sizes);
    drawtest::WriteDrawingProject(roots.back(), kD3D32, o);
    SetDatabaseSizes(previousSizes);
    runs.push_back(PlayerRun(roots.back(), 90, {kDrawStage}));
  }
  RunClean(roots, runs);
  std::vector<e2e::Frame> frames;
  for (const fs::path& r : roots) frames.push_back(FrameOf(r));
  // The enemy's cell (2, 13) on the screen.
  auto redSum = [](const e2e::Frame& f) {
    long long sum = 0;
    for (int y = 416; y < 448; ++y)
      for (int x = 64; x < 96; ++x) sum += (f.At(x, y) >> 16) & 0xFF;
    return sum;
  };
  ASSERT_GT(redSum(frames[0]), redSum(frames[1])) << "the plain frame does not flash";
  for (std::size_t k = 2; k < frames.size(); ++k) {
    SCOPED_TRACE(modes[k].name);
    EXPECT_EQ(redSum(frames[k]), redSum(frames[0]));
    int differing = 0;
    for (int y = 416; y < 448; ++y)
      for (int x = 64; x < 96; ++x) differing += frames[k].At(x, y) != frames[0].At(x, y);
    EXPECT_EQ(differing, 0) << "pixels unlike the plain flashing frame";
  }
}

// ---- carried HP; the replay's progress snapshot ---------------------------------------

// ---- darkness from the first frame ----------------------------------------------------

// A hero with a round sight whose flow of trigger 25 opens a message that
// holds the game: while the message waits, before the first frame of play,
// the stage is already dark outside the sight.
TEST(StageStartColour, ADarkStageIsDarkWhileItsFirstMessageWaits) {
  testkit::ScratchDir dir;
  const fs::path root = dir / "dark";
  drawtest::DrawingOptions o;
  o.sightShape = 1;
  o.sightSize = 4;
  o.boxOverlay = false;
  o.editStage = [](StageRecord& st) { HeroOf(st).m_vecFlows.push_back(Flow(kTrigBeforeStart, {KeyMessage()})); };
  drawtest::WriteDrawingProject(root, kDD32, o);
  RunClean({root}, {PlayerRun(root, 30, {kDrawStage})});
  // The dumped frame is one of the message's wait, before any frame of play.
  const auto traced = TraceLines(root / "stage.txt");
  int waited = 0;
  for (const auto& l : traced) {
    if (l.rfind("frame ", 0) == 0) break;
    waited += l.rfind("wait kind", 0) == 0;
  }
  EXPECT_GE(waited, 25) << "the message of trigger 25 did not hold the start";
  const e2e::Frame f = FrameOf(root);
  const int background = CountColour(f, drawtest::MiniColour(73));
  const int dark = CountColour(f, drawtest::MiniColour(16));
  EXPECT_LT(background, 30000) << "the background shows outside the sight";
  EXPECT_GT(dark, 200000) << "the darkness does not cover the stage";
}

// ---- "DD_VideoStretch" ------------------------------------------------------------------

// The start-up setting reaches the stage: under DirectDraw stretched blits
// take the first surface set (character sheets from picture 4) when it is
// on, the second (from picture 22) otherwise; the fixed-function back-end
// always takes the second.
TEST(StageStartColour, TheVideoStretchSettingChoosesTheSurfaceSet) {
  struct Case {
    const char* name;
    std::string ini;
    const char* chips;
  };
  const Case cases[] = {
      {"dd-on", "Direct3D=0\nWindowMode=1\nShowFps=0\nDD_VideoStretch=1\nExit\n", "4"},
      {"dd-off", "Direct3D=0\nWindowMode=1\nShowFps=0\nDD_VideoStretch=0\nExit\n", "22"},
      {"d3d-on", "Direct3D=1\nWindowMode=1\nShowFps=0\nDD_VideoStretch=1\nExit\n", "22"},
  };
  testkit::ScratchDir dir;
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
  for (const Case& c : cases) {
    roots.push_back(dir / c.name);
    drawtest::WriteDrawingProject(roots.back(), c.ini);
    runs.push_back(PlayerRun(roots.back(), 10, {kDrawStage}));
  }
  RunClean(roots, runs);
  for (std::size_t i = 0; i < roots.size(); ++i) {
    const auto setups = Setups(roots[i]);
    ASSERT_EQ(setups.size(), 1u) << cases[i].name;
    EXPECT_EQ(Field(setups[0], "chips"), cases[i].chips) << cases[i].name << ": " << setups[0];
  }
}

// ---- a retry from the pause menu ----------------------------------------------------------

// ---- the stage's frame rate from its first wait -------------------------------------------

}  // namespace
