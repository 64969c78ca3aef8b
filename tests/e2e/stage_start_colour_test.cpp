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
const char* kDD8 = "Direct3D=0\nWindowMode=0\nBpp=8\nShowFps=0\nExit\n";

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

// Life-1: the hero (maximum 20) starts with HP 13 and stands on a goal that
// clears to Life-2, which keeps the hero. Only the HP is carried (not the
// maximum): Life-2's hero, of maximum 5, starts with 13; a second in, the
// hero's flow takes 1 HP and the change holds it to its maximum. The
// replay saved after the clear holds the progress the play started with,
// taken inside the stage.
TEST(StageStartColour, CarriedHpStartsAsCarriedAndTheReplayStartsInTheStage) {
  testkit::ScratchDir dir;
  const fs::path root = dir / "carry";
  WriteProject(root);
  ChangeSystemData(root, [](SystemData& sys) { sys.m_vecCarryOver.At(2) = 0; });
  StageRecord one = Room(20, 5);
  one.m_nStartCaption1 = one.m_nStartCaption2 = 0;
  one.m_nClearCaption = 0;
  one.m_nEndMode = 1;
  one.m_nEndOption = 1;
  HeroOf(one).m_vecFlows.push_back(
      Flow(kTrigBeforeStart, {Parallel(Cmd(kRunCode, {}, "mhp = 20")), Parallel(Cmd(kRunCode, {}, "hp = 13"))}));
  AddGoal(one, 5, {ItemCmd(kItemStageClear, ClearToNext(0))});
  SaveStage(root, one, "data\\levx\\Life-1.levx_001");
  StageRecord two = Room(20, 3);
  two.m_nStartCaption1 = two.m_nStartCaption2 = 0;
  two.m_nKeepHero = 1;
  HeroOf(two).m_nMaxHp = 5;
  HeroOf(two).m_vecFlows.push_back(
      Flow(kTrigAlways, {Cmd(kWait, {}, "", 10), Cmd(kRunCode, {}, "hp = hp - 1"), EndThisFlow()}));
  SaveStage(root, two, "data\\levx\\Life-2.levx_001");

  KeyPlan plan;
  plan.At(60).Press("Z", 40).Press("Z");
  plan.At(200).Press("RIGHT").Press("Z").Press("UP").Press("Z");
  RunClean({root}, {PlayerRun(root, 700, {}, plan.Text())});

  const auto setups = Setups(root);
  ASSERT_EQ(setups.size(), 2u) << testkit::ReadFile(root / "trace.txt").size();
  EXPECT_NE(setups[0].find("Life-1"), std::string::npos) << setups[0];
  EXPECT_EQ(Field(setups[0], "hp"), "13") << setups[0];
  EXPECT_NE(setups[1].find("Life-2"), std::string::npos) << setups[1];
  EXPECT_EQ(Field(setups[1], "mhp"), "5") << setups[1];
  EXPECT_EQ(Field(setups[1], "hp"), "13") << setups[1];
  // The hero's HP on the last frame: the flow's change held it to the maximum.
  int hp = -1;
  for (const auto& l : Starting(TraceLines(root / "stage.txt"), "hero "))
    if (const auto at = l.find(" hp "); at != std::string::npos) hp = std::atoi(l.c_str() + at + 4);
  EXPECT_EQ(hp, 5) << "the change did not hold the carried HP to the maximum";

  // The replay of Life-1's play: its snapshot is inside the stage.
  UseProjectSettings();
  std::vector<std::string> replays;
  for (const auto& e : fs::directory_iterator(root / "user_data" / "rcdx"))
    replays.push_back(e.path().filename().string());
  ASSERT_FALSE(replays.empty());
  std::sort(replays.begin(), replays.end());
  ReplayRecord replay;
  ProgressData snapshot;
  ASSERT_TRUE(LoadReplay(root, "user_data\\rcdx\\" + replays.front(), replay, snapshot)) << replays.front();
  EXPECT_EQ(snapshot.m_nInStage, 1) << replays.front();
}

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

// 8-bit DirectDraw, Space pauses, the pause shows the backgrounds only (the
// project's default). A layer scrolls by itself; the hero's flow of trigger
// 25 opens a message that holds the game, and a second into play its other
// flow turns the screen red. A retry from the pause menu sets the stage up
// while the scene is still paused: the message of trigger 25 waits with the
// pause's picture (the backgrounds only, standing still) in the source
// palette, without the last attempt's red.
TEST(StageStartColour, ARetryFromThePauseWaitsOnTriggerTwentyFiveStillPaused) {
  testkit::ScratchDir dir;
  const fs::path root = dir / "retry";
  WriteProject(root, {}, kDD8);
  ChangeSystemData(root, [](SystemData& sys) {
    sys.m_bSpacePause = 1;
    sys.m_bPauseDrawMode = 1;
  });
  storyproject::WriteFlatPicture(root / "bmp" / "Back.bmp", 640, 480, 30);
  StageRecord st = Room(20, 5);
  st.m_nStartCaption1 = st.m_nStartCaption2 = 0;
  st.m_vecLayers.resize(1);
  BackgroundLayer& back = st.m_vecLayers.At(0);
  back.m_nFillColor = 0;
  back.m_strPicture = "bmp\\Back.bmp";
  back.m_nAutoX = 1;
  back.m_dAutoSpeedX = 3;
  HeroOf(st).m_vecFlows.push_back(Flow(kTrigBeforeStart, {KeyMessage()}));
  HeroOf(st).m_vecFlows.push_back(
      Flow(kTrigAlways, {Cmd(kWait, {}, "", 10), Cmd(kScreenColor, {255, 0, 0, 60, 0, 0, 0, 0}), EndThisFlow()}));
  SaveStage(root, st, "data\\levx\\Back.levx_001");

  // The first message answered at 20; paused at 200 (the colour is on), the
  // cursor from "resume" down to "retry", chosen at 230.
  KeyPlan plan;
  plan.At(20).Press("Z");
  plan.At(200).Press("SPACE").Press("DOWN").Press("Z");
  const std::vector<std::string> stage = {"data/levx/Back.levx"};
  // Frame 60: play before the colour; 260 and 270: the retry's message waits.
  const int dumps[] = {60, 260, 270};
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
  for (int at : dumps) {
    roots.push_back(dir / ("at" + std::to_string(at)));
    fs::create_directories(roots.back());
    fs::copy(root, roots.back(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    runs.push_back(PlayerRun(roots.back(), at, stage, plan.Text()));
  }
  RunClean(roots, runs);
  // The run ends inside the retry's message wait: after the pause's last
  // frame, the frames of the wait (the run's end closes it).
  const auto traced = TraceLines(roots[2] / "stage.txt");
  std::size_t paused = traced.size();
  for (std::size_t i = 0; i < traced.size(); ++i)
    if (traced[i].rfind("frame ", 0) == 0 && traced[i].find(" state 3 ") != std::string::npos) paused = i;
  ASSERT_LT(paused, traced.size()) << "no pause";
  int waited = 0;
  for (std::size_t i = paused; i < traced.size(); ++i) waited += traced[i].rfind("wait kind", 0) == 0;
  EXPECT_GE(waited, 35) << "the retry's message did not hold the set-up";

  const e2e::Frame before = FrameOf(roots[0]), wait1 = FrameOf(roots[1]), wait2 = FrameOf(roots[2]);
  EXPECT_TRUE(wait1.pixels == wait2.pixels) << "the backgrounds moved during the paused wait";
  // Only the backgrounds: the floor's row shows the picture as the rows above do.
  int unlike = 0;
  for (int y = 448; y < 464; ++y)
    for (int x = 0; x < 640; ++x) unlike += wait1.At(x, y) != wait1.At(x, y - 32);
  EXPECT_EQ(unlike, 0) << "more than the backgrounds drawn during the paused wait";
  // In the source palette: no colour the play before the red did not show.
  std::set<std::uint32_t> plain;
  for (std::uint32_t p : before.pixels) plain.insert(p & 0xFFFFFFu);
  int tinted = 0;
  for (std::uint32_t p : wait1.pixels) tinted += plain.count(p & 0xFFFFFFu) == 0;
  EXPECT_EQ(tinted, 0) << "the last attempt's colour is still on the palette";
}

// ---- the stage's frame rate from its first wait -------------------------------------------

// A stage played at 30 frames a second whose flow of trigger 25 holds the
// first start on a message for about 90 frames: on the game's clock (the
// headless clock counts the paced time) each of those frames already takes
// a thirtieth of a second, as every frame after them does, not the rate of
// the scene before the stage.
TEST(StageStartColour, TheFirstMessageWaitsAtTheStagesFrameRate) {
  testkit::ScratchDir dir;
  const fs::path root = dir / "rate";
  WriteProject(root);
  StageRecord st = Room(20, 5);
  st.m_nStartCaption1 = st.m_nStartCaption2 = 0;
  st.m_nFps = 30;
  HeroOf(st).m_vecFlows.push_back(Flow(kTrigBeforeStart, {KeyMessage()}));
  SaveStage(root, st, "data\\levx\\Rate.levx_001");
  KeyPlan plan;
  plan.At(100).Press("Z");
  RunClean({root}, {PlayerRun(root, 160, {"data/levx/Rate.levx"}, plan.Text())});

  int waited = 0;
  for (const auto& l : TraceLines(root / "stage.txt")) {
    if (l.rfind("frame ", 0) == 0) break;
    waited += l.rfind("wait kind", 0) == 0;
  }
  ASSERT_GE(waited, 80) << "the message of trigger 25 did not hold the start";
  const auto setups = Setups(root);
  const auto plays = Starting(TraceLines(root / "trace.txt"), "play ");
  ASSERT_EQ(setups.size(), 1u);
  ASSERT_FALSE(plays.empty());
  EXPECT_EQ(Field(setups[0], "fps"), "30") << setups[0];
  // From the set-up's start time to the first frame of play: the wait's
  // frames and the fade-in, each a thirtieth of a second.
  const long long start = std::stoll(Field(setups[0], "seed")), first = std::stoll(Field(plays[0], "t"));
  EXPECT_GE(first - start, waited * 33LL) << setups[0] << "\n" << plays[0];
}

}  // namespace
