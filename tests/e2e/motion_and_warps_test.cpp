// How characters move, jump and warp, seen through the whole program:
// small stages test-played headless by the real player with the stage
// trace (MORVANE_STAGE_TRACE) and the run's trace. An enemy's jump command
// and the hero's jump by the length of the press; a game speed of 20 runs
// 20 sub-steps a frame; a warp to a block places as the block's placement
// does; a warp to a screen point follows the view to the half pixel; a warp
// in the input direction reads the input at the warp, an item's warp too;
// chasers on a scrolling stage count the scroll by who carries with it; the
// off-screen avoidance takes its rule from the horizontal scroll.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "project/system_data.h"
#include "tests/support/demo_stage_plays.h"
#include "tests/support/player_runs.h"
#include "tests/support/room_project.h"
#include "tests/support/run_trace.h"
#include "tests/support/shell_process.h"
#include "tests/support/stage_trace.h"
#include "tests/support/testkit.h"
#include "tools/make_demo_project/demo_palette.h"

namespace fs = std::filesystem;
using namespace demostage;
using namespace roomproject;
using e2e::Attempts;
using e2e::Count;
using e2e::FrameOf;
using e2e::FrameOrWait;
using e2e::PlayerRun;
using e2e::ReadFramesAndWaits;
using e2e::ReadStageTrace;
using e2e::RunPlayer;
using e2e::StageFileRun;
using e2e::TraceFrame;
using e2e::TraceSummary;

namespace {

// Chara command kinds used here besides those of the room projects.
constexpr int kCharge = 5, kHoming = 6, kWarp = 20, kSetTarget = 21;

// Take-offs of a body over the frames of play: the frame of each and how
// high it rose before it stood again.
struct Jumps {
  std::vector<int> starts;
  std::vector<double> rises;
};
Jumps JumpsOf(const std::vector<TraceFrame>& t, const std::function<double(const TraceFrame&)>& y) {
  Jumps j;
  double ground = 0, top = 0;
  bool have = false, up = false;
  for (const TraceFrame& f : t) {
    if (f.state != 2) continue;
    const double now = y(f);
    if (!have) {
      ground = now;
      have = true;
      continue;
    }
    if (!up && now < ground - 0.5) {
      up = true;
      top = now;
      j.starts.push_back(f.frame);
    } else if (up) {
      top = std::min(top, now);
      if (now >= ground - 0.5) {
        up = false;
        j.rises.push_back(ground - top);
      }
    }
  }
  return j;
}

// A warp to block (column, row) of the stage, by the given reference.
FlowCommand WarpToBlock(int column, int row, int reference) {
  FlowCommand warp = Cmd(kWarp, {});
  cEdMove& m = warp.m_Move.Create();
  m.m_byMoveMode = 5;
  m.m_byCoordSystem = static_cast<std::uint8_t>(reference);
  m.m_byUnit = 0;
  m.m_sTargetX = static_cast<std::int16_t>(column);
  m.m_sTargetY = static_cast<std::int16_t>(row);
  return warp;
}

CharaDef Scaled(int x, int scale, std::vector<FlowCommand> commands) {
  CharaDef c = Stander(x, std::move(commands));
  c.m_byScale = static_cast<std::int8_t>(scale);
  return c;
}

// A character 320 pixels right of the hero (on the hero's row) that aims
// at the hero and homes on it, or charges at it, at a pixel a frame.
CharaDef Chaser(int kind, bool flying, bool withScroll) {
  FlowCommand chase = Cmd(kind, {}, "", 100);
  cEdMove& m = chase.m_Move.Create();
  m.m_sTime = 10;
  m.m_byTarget = 0;
  CharaDef c = Stander(15, {Cmd(kSetTarget, {0, 0}), chase});
  c.m_byMoveType = flying ? 1 : 0;
  c.m_byScrollSync = withScroll ? 1 : 0;
  return c;
}

// Key slots of a key condition: the left and right directions.
constexpr int kLeftSlot = 1, kRightSlot = 2;
// The warp's form among an item's take commands.
constexpr int kItemWarp = 5;
// A direction kind of the movement block: the input direction.
constexpr int kInputDirection = 12;

// A warp by two half blocks (32 pixels) in the input direction.
FlowCommand WarpByInput(FlowCommand warp) {
  cEdMove& m = warp.m_Move.Create();
  m.m_byMoveMode = 0;
  m.m_byDirection = kInputDirection;
  m.m_sDistance = 2;
  return warp;
}

// The positions in a stage trace (MORVANE_STAGE_TRACE) of the hero ("hero
// X Y") or of the character with the given id ("chara ID X Y"), frame by frame.
std::vector<std::pair<double, double>> TracedPositions(const fs::path& trace, int id = -1) {
  std::vector<std::pair<double, double>> out;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    int who = -1;
    if (kind == "chara") words >> who;
    else if (kind != "hero") continue;
    double x = 0, y = 0;
    if (who == id && (words >> x >> y)) out.emplace_back(x, y);
  }
  return out;
}

// The steps from each frame to the next along x (or y).
std::vector<double> Steps(const std::vector<std::pair<double, double>>& at, bool alongY = false) {
  std::vector<double> out;
  for (std::size_t i = 1; i < at.size(); ++i)
    out.push_back(alongY ? at[i].second - at[i - 1].second : at[i].first - at[i - 1].first);
  return out;
}
std::string Listed(const std::vector<double>& values) {
  std::string t;
  for (double v : values) t += std::to_string(v) + " ";
  return t;
}

// The off-screen avoidance, a chara command.
constexpr int kAvoidOffscreen = 7;

// A flying character at (x, y), active wherever it is, whose one flow keeps
// it away from the screen's edges in `direction` for ten seconds at half a
// pixel a sub-step.
CharaDef Avoider(int x, int y, int direction) {
  CharaDef c;
  c.m_sGraphic = 1;
  c.m_byController = 1;
  c.m_byMoveType = 1;
  c.m_byActivationArea = 3;
  c.m_sX = static_cast<std::int16_t>(x);
  c.m_sY = static_cast<std::int16_t>(y);
  c.m_nHeldItem = -1;
  FlowCommand avoid = Cmd(kAvoidOffscreen, {}, "", 100);
  cEdMove& m = avoid.m_Move.Create();
  m.m_byDirection = static_cast<std::uint8_t>(direction);
  m.m_sTime = 50;
  m.m_byAnimation = 2;
  c.m_vecFlows.push_back(Flow(kTrigAlways, {avoid}));
  return c;
}

// A flying character at (x, y) without flows: where the avoider would be
// without its avoidance.
CharaDef Standing(int x, int y) {
  CharaDef c = Avoider(x, y, 0);
  c.m_vecFlows.clear();
  return c;
}

// A room whose floor has no block at the given cells of its row 14.
StageRecord RoomWithout(StageRecord st, std::vector<int> columns) {
  std::erase_if(st.m_vecPlacedBlocks, [&](const BlockDef& b) {
    return std::find(columns.begin(), columns.end(), b.m_sX) != columns.end();
  });
  return st;
}

}  // namespace

// An enemy that waits two seconds and jumps, again and again: it jumps in
// every run of its flow, as high each time, with the jump sound.
TEST(MotionAndWarps, AnEnemysJumpCommandJumpsInEveryRunOfItsFlowWithItsSound) {
  testkit::ScratchDir dir;
  std::vector<Play> plays;
  // An enemy that waits two seconds and jumps, again and again; the jump
  // asks for the jump sound.
  plays.push_back({"hopper",
                   [](TestStage& s) {
                     CharaDef& e = s.Chara(demo::kPalHopper, 15, 11);
                     e.m_vecFlows.clear();
                     FlowCommand jump = Command(10, 5, {0, 0, 6, 0, 0});
                     jump.m_sSound = demo::kSoundJump;
                     e.m_vecFlows.push_back(Flow(0, {Command(1, 20), jump}));
                   },
                   "", 560});
  RunPlays(dir, plays);
  std::map<std::string, std::vector<TraceFrame>> trace;
  for (const Play& p : plays) trace[p.name] = ReadStageTrace(p.root / "trace.txt").frames;
  const auto& t = trace["hopper"];
  const Jumps j = JumpsOf(t, [](const TraceFrame& f) {
    auto it = f.charas.find(kEnemyId);
    return it == f.charas.end() ? 0.0 : it->second.y;
  });
  ASSERT_GE(j.starts.size(), 3u) << "the enemy jumped " << j.starts.size() << " times";
  for (double r : j.rises) EXPECT_NEAR(r, 96.0, 6.0);
  for (std::size_t i = 2; i < j.starts.size(); ++i)
    EXPECT_NEAR(j.starts[i] - j.starts[i - 1], j.starts[1] - j.starts[0], 1);
  int sounds = 0;
  for (const TraceFrame& f : t) sounds += Count(f.sounds, demo::kSoundJump);
  EXPECT_EQ(sounds, static_cast<int>(j.starts.size()));
}

// The hero's jump (button 1, Z): a short press rises less than a long one;
// both ask for the jump sound.
TEST(MotionAndWarps, TheHerosShortPressRisesLessThanALongOne) {
  testkit::ScratchDir dir;
  std::vector<Play> plays;
  // The hero's jump (button 1, Z): a short press and a long one.
  plays.push_back({"short", [](TestStage&) {}, "60 Z\n62\n", 160});
  plays.push_back({"long", [](TestStage&) {}, "60 Z\n110\n", 160});
  RunPlays(dir, plays);
  std::map<std::string, std::vector<TraceFrame>> trace;
  for (const Play& p : plays) trace[p.name] = ReadStageTrace(p.root / "trace.txt").frames;
  auto heroY = [](const TraceFrame& f) { return f.heroY; };
  const Jumps s = JumpsOf(trace["short"], heroY), l = JumpsOf(trace["long"], heroY);
  ASSERT_EQ(s.rises.size(), 1u);
  ASSERT_EQ(l.rises.size(), 1u);
  // The demo hero jumps 9 half blocks with the key held.
  EXPECT_NEAR(l.rises[0], 144.0, 6.0);
  EXPECT_LT(s.rises[0], l.rises[0] / 2);
  for (const char* name : {"short", "long"}) {
    int sounds = 0;
    for (const TraceFrame& f : trace[name]) sounds += Count(f.sounds, demo::kSoundJump);
    EXPECT_EQ(sounds, 1) << name;
  }
}

// A game speed of 20 is a speed factor of its own: 20 sub-steps a frame and
// a speed cap of 120 pixels a frame (6 a sub-step). The hero, far faster
// than the cap, runs right at 120 pixels a frame.
TEST(MotionAndWarps, GameSpeedTwentyRunsTwentySubStepsAFrame) {
  testkit::ScratchDir dir;
  const fs::path root = dir.Path();
  WriteProject(root, {});
  StageRecord st = Room(300, 3);
  st.m_nStartCaption1 = st.m_nStartCaption2 = 0;
  st.m_nGameSpeed = 20;
  // A straight move to the right, far faster than the cap, for ten seconds.
  HeroOf(st).m_vecFlows.push_back(Flow(kTrigAlways, {StraightMoveRight(30000, 100)}));
  SaveStage(root, st, "data\\levx\\Fast.levx_001");
  const fs::path stageTrace = root / "stage-trace.txt";
  shelltest::ProcessResult r =
      RunPlayer(root, "", 50, {"data/levx/Fast.levx"}, {"MORVANE_STAGE_TRACE=" + stageTrace.string()});
  ASSERT_TRUE(r.exited) << e2e::Describe(r);
  EXPECT_EQ(r.exitCode, 0);
  const auto attempts = Attempts(root / "trace.txt");
  ASSERT_EQ(attempts.size(), 1u) << TraceSummary(root);
  const auto& play = attempts[0].play;
  ASSERT_GT(play.size(), 30u);
  for (std::size_t i = 1; i < play.size(); ++i) {
    EXPECT_EQ(std::atoi(Field(play[i], "substeps").c_str()) - std::atoi(Field(play[i - 1], "substeps").c_str()), 20)
        << play[i];
    EXPECT_EQ(Field(play[i], "cap"), "120");
  }
  // The hero's steps from frame to frame in the stage trace.
  std::vector<double> xs;
  std::ifstream in(stageTrace);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("hero ", 0) == 0) xs.push_back(std::atof(line.c_str() + 5));
  double fastest = 0;
  for (std::size_t i = 1; i < xs.size(); ++i) {
    EXPECT_LE(xs[i] - xs[i - 1], 120.0 + 1e-9) << "frame " << i;
    fastest = std::max(fastest, xs[i] - xs[i - 1]);
  }
  EXPECT_DOUBLE_EQ(fastest, 120.0) << [&] {
    std::string t;
    for (double x : xs) t += std::to_string(x) + " ";
    return t;
  }();
  EXPECT_TRUE(e2e::ErrorLines(e2e::ReportLinesOf(root)).empty());
}

// Characters of scale 2 and 3 standing at columns 4 and 7 warp to block
// (11, 13) (by reference 1 and 3) and stand where characters of their
// scales placed on (16, 13) stand, five blocks further; the hero at column
// 1 warps to column 40 of a stage 20 wide and is held at its right limit.
TEST(MotionAndWarps, AWarpToABlockPlacesAsTheBlocksPlacementDoes) {
  testkit::ScratchDir dir;
  const fs::path root = dir.Path();
  WriteProject(root, {});
  StageRecord st = Room(20, 1);
  st.m_nStartCaption1 = st.m_nStartCaption2 = 0;
  const FlowCommand wait = Cmd(kWait, {}, "", 5);
  HeroOf(st).m_vecFlows.push_back(Flow(kTrigAlways, {wait, WarpToBlock(40, 13, 1), EndThisFlow()}));
  st.m_vecPlacedCharas.push_back(Scaled(4, 2, {wait, WarpToBlock(11, 13, 1)}));  // id 1
  st.m_vecPlacedCharas.push_back(Scaled(7, 3, {wait, WarpToBlock(11, 13, 3)}));  // id 2
  st.m_vecPlacedCharas.push_back(Scaled(16, 2, {}));                             // id 3
  st.m_vecPlacedCharas.push_back(Scaled(16, 3, {}));                             // id 4
  SaveStage(root, st, "data\\levx\\Warp.levx_001");
  const e2e::Run run = StageFileRun(root, "data/levx/Warp.levx", 100);
  e2e::ExpectCleanRun(root, shelltest::RunProcess(run.args, run.env, run.timeoutMs));
  const auto trace = ReadFramesAndWaits(root / "stage-trace.txt");
  ASSERT_GT(trace.size(), 80u);
  const FrameOrWait& start = trace.front();
  const FrameOrWait& end = trace.back();
  for (int id : {1, 2, 3, 4, -1}) ASSERT_TRUE(start.at.count(id) && end.at.count(id)) << id;
  for (const auto& [moved, placed] : {std::pair{1, 3}, {2, 4}}) {
    SCOPED_TRACE("scale " + std::to_string(moved + 1));
    EXPECT_NE(end.at.at(moved), start.at.at(moved)) << "no warp";
    EXPECT_DOUBLE_EQ(end.at.at(moved).first, end.at.at(placed).first - 5 * 32);
    // Standing on the floor (walking, they sink into it by less than a
    // pixel each frame and are put back).
    EXPECT_EQ(std::floor(end.at.at(moved).second), std::floor(end.at.at(placed).second));
  }
  // The hero, whose body is 16 pixels wide and 8 in from its picture's
  // left: from column 1 (with the margin of 10 blocks, and the half pixel)
  // to where its body ends on the last pixel of column 19.
  EXPECT_DOUBLE_EQ(start.at.at(-1).first, (1 + 10) * 32 + 8 + 0.5);
  EXPECT_DOUBLE_EQ(end.at.at(-1).first, (20 + 10) * 32 - 16);
  EXPECT_EQ(std::floor(end.at.at(-1).second), std::floor(start.at.at(-1).second));
}

// A character that warps to the screen point x = 300 (in dots, its y left
// as it is) at every step of its flow, on a stage that scrolls right at
// half a pixel a frame: the point is measured from where the view stands,
// half pixels included, so from frame to frame the character moves on the
// stage with the view, by half a pixel each time.
TEST(MotionAndWarps, AWarpToAScreenPointFollowsTheViewToTheHalfPixel) {
  testkit::ScratchDir dir;
  const fs::path root = dir.Path();
  WriteProject(root, {});
  StageRecord st = Room(60, 1);
  st.m_nStartCaption1 = st.m_nStartCaption2 = 0;
  st.m_nAutoScrollX = 1;
  st.m_nAutoScrollSpeedX = 5;
  CharaDef c = Stander(8, {});
  c.m_vecFlows.clear();
  c.m_vecFlows.push_back(Flow(kTrigAlways, {WarpToScreenX(300)}));  // again and again
  st.m_vecPlacedCharas.push_back(c);
  SaveStage(root, st, "data\\levx\\Screen.levx_001");
  const e2e::Run run = StageFileRun(root, "data/levx/Screen.levx", 60);
  e2e::ExpectCleanRun(root, shelltest::RunProcess(run.args, run.env, run.timeoutMs));
  const auto trace = ReadFramesAndWaits(root / "stage-trace.txt");
  ASSERT_GT(trace.size(), 50u);
  std::string steps;
  bool ok = true;
  for (std::size_t f = 20; f < 50; ++f) {
    ASSERT_TRUE(trace[f].at.count(1) && trace[f - 1].at.count(1)) << f;
    const double d = trace[f].at.at(1).first - trace[f - 1].at.at(1).first;
    steps += std::to_string(d) + " ";
    ok = ok && d == 0.5;
  }
  EXPECT_TRUE(ok) << "steps a frame: " << steps;
}

// The hero's flow, started by the first direction held (from frame 100),
// waits half a second and warps in the input direction; ten frames after
// the start the other direction is held instead. The warp goes where the
// input points at the warp, not where it pointed when the flow started.
TEST(MotionAndWarps, AWarpInTheInputDirectionFollowsTheInputAtTheWarp) {
  struct Case {
    const char* first;
    int slot;
    const char* then;
    double step;
  };
  const Case cases[] = {{"RIGHT", kRightSlot, "LEFT", -32}, {"LEFT", kLeftSlot, "RIGHT", 32}};
  testkit::ScratchDir dir;
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
  for (const Case& k : cases) {
    roots.push_back(dir.Path() / k.first);
    const fs::path& root = roots.back();
    WriteProject(root, {});
    StageRecord st = QuietRoom(20, 8);
    KeyCondition held;
    held.m_vecKeys.At(k.slot) = 1;
    held.m_byAnyHold = 1;
    FlowDef f = Flow(kTrigAlways, {Cmd(kWait, {}, "", 5), WarpByInput(Cmd(kWarp, {})), EndThisFlow()});
    f.m_vecKeyConditions.push_back(held);
    HeroOf(st).m_vecFlows.push_back(f);
    SaveStage(root, st, "data\\levx\\Warp.levx_001");
    const std::string keys = std::string("100 ") + k.first + "\n110 " + k.then + "\n";
    runs.push_back(PlayerRun(root, keys, 200, {"data/levx/Warp.levx"},
                             {"MORVANE_STAGE_TRACE=" + (root / "stage-trace.txt").string()}));
  }
  const auto results = e2e::RunAll(runs, 4);
  for (std::size_t i = 0; i < roots.size(); ++i) {
    SCOPED_TRACE(cases[i].first);
    e2e::ExpectCleanRun(roots[i], results[i]);
    // Play runs before the first key; the hero stands still but for the warp.
    const auto attempts = Attempts(roots[i] / "trace.txt");
    ASSERT_EQ(attempts.size(), 1u) << TraceSummary(roots[i]);
    ASSERT_FALSE(attempts[0].play.empty());
    EXPECT_LT(FrameOf(attempts[0].play[0]), 100);
    std::vector<double> moves;
    for (double d : Steps(TracedPositions(roots[i] / "stage-trace.txt")))
      if (d != 0) moves.push_back(d);
    EXPECT_EQ(moves, std::vector<double>{cases[i].step}) << Listed(moves);
  }
}

// The hero walks right (by its flow, facing right) onto an item whose take
// command warps in the input direction while left is held: without a flow
// of its own, the item's warp reads the input all the same.
TEST(MotionAndWarps, AnItemsWarpInTheInputDirectionReadsTheInput) {
  testkit::ScratchDir dir;
  const fs::path root = dir.Path();
  WriteProject(root, {});
  StageRecord st = QuietRoom(20, 5);
  HeroOf(st).m_byDir = 1;
  HeroOf(st).m_vecFlows.push_back(Flow(kTrigAlways, {StraightMoveRight(20, 100)}));
  AddGoal(st, 8, {WarpByInput(ItemCmd(kItemWarp, {}))});
  SaveStage(root, st, "data\\levx\\Item.levx_001");
  const fs::path stageTrace = root / "stage-trace.txt";
  shelltest::ProcessResult r =
      RunPlayer(root, "0 LEFT\n", 150, {"data/levx/Item.levx"}, {"MORVANE_STAGE_TRACE=" + stageTrace.string()});
  e2e::ExpectCleanRun(root, r);
  // Two pixels a frame to the right, and one step back by the warp.
  const auto steps = Steps(TracedPositions(stageTrace));
  int warps = 0;
  for (double d : steps) {
    if (d < -20) {
      ++warps;
      EXPECT_DOUBLE_EQ(d, 2 - 32.0);
    } else {
      EXPECT_LE(d, 2.0 + 1e-9);
    }
  }
  EXPECT_EQ(warps, 1) << Listed(steps);
}

// On a stage that scrolls right at a pixel a frame, flying and walking
// chasers that home on or charge at the hero, each carried with the scroll
// or not, with the hero carried or not, and with the scroll-following
// switch off and on. Each moves on the stage, frame by frame, by the
// velocity the approach gives (speed s = 1 towards the hero, scroll K = 1)
// plus K when it carries with the scroll (with the switch off; with it on,
// the approach accounts for the scroll):
//  - flying, switch off: -s, less K when the hero does not carry with the
//    scroll (the intercept of a carried hero comes to -s on its row);
//  - flying, switch on: -s + K;
//  - walking, switch off: -s;
//  - walking, switch on: -s, plus K when the hero carries with the scroll
//    and the chaser does not.
TEST(MotionAndWarps, ChasersOnAScrollingStageCountTheScrollByWhoCarriesWithIt) {
  struct Chase {
    int kind;
    bool flying, withScroll;
  };
  std::vector<Chase> chasers;
  for (int kind : {kHoming, kCharge})
    for (bool flying : {true, false})
      for (bool withScroll : {false, true}) chasers.push_back({kind, flying, withScroll});
  struct Variant {
    bool follow, heroWithScroll;
  };
  const Variant variants[] = {{false, false}, {false, true}, {true, false}, {true, true}};
  testkit::ScratchDir dir;
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
  for (const Variant& v : variants) {
    roots.push_back(dir.Path() / ((v.follow ? "following-" : "") + std::string(v.heroWithScroll ? "carried" : "not")));
    const fs::path& root = roots.back();
    WriteProject(root, {});
    if (v.follow) e2e::ChangeSystemData(root, [](SystemData& sys) { sys.m_bCompat214 = 1; });
    StageRecord st = Room(60, 5);
    st.m_nStartCaption1 = st.m_nStartCaption2 = 0;
    st.m_nAutoScrollX = 1;
    st.m_nAutoScrollSpeedX = 10;
    HeroOf(st).m_byScrollSync = v.heroWithScroll ? 1 : 0;
    for (const Chase& c : chasers) st.m_vecPlacedCharas.push_back(Chaser(c.kind, c.flying, c.withScroll));
    SaveStage(root, st, "data\\levx\\Chase.levx_001");
    runs.push_back(StageFileRun(root, "data/levx/Chase.levx", 60));
  }
  const auto results = e2e::RunAll(runs, 4);
  for (std::size_t i = 0; i < roots.size(); ++i) {
    const Variant& v = variants[i];
    e2e::ExpectCleanRun(roots[i], results[i]);
    const auto trace = ReadFramesAndWaits(roots[i] / "stage-trace.txt");
    ASSERT_GT(trace.size(), 40u);
    for (std::size_t k = 0; k < chasers.size(); ++k) {
      const Chase& c = chasers[k];
      const bool M = c.withScroll, T = v.heroWithScroll;
      const double s = 1, K = 1;
      double approach = -s;
      if (c.flying) approach = v.follow ? -s + K : (T ? -s : -s - K);
      else if (v.follow && T && !M) approach += K;
      const double expected = approach + (M && !v.follow ? K : 0);
      SCOPED_TRACE(testing::Message() << roots[i].filename() << ": " << (c.kind == kHoming ? "homing" : "charging")
                                      << (c.flying ? " flying" : " walking") << (M ? " carried" : " not carried"));
      const int id = static_cast<int>(k) + 1;
      std::string steps;
      bool ok = true;
      for (std::size_t f = 20; f < 40; ++f) {
        const double d = trace[f].at.at(id).first - trace[f - 1].at.at(id).first;
        steps += std::to_string(d) + " ";
        ok = ok && std::fabs(d - expected) < 0.05;
      }
      EXPECT_TRUE(ok) << "expected " << expected << " a frame: " << steps;
    }
  }
}

// The avoider (id 1) beside a standing character (id 2) on a stage that
// scrolls down at a pixel a sub-step, and on one that scrolls right as fast.
//  - Vertical scroll only: the horizontal scroll stands still, so the plain
//    screen edges hold for the vertical axis too. The avoider starts just
//    below the screen and goes up at its own half pixel until it is in; by
//    the scroll's rule it would move down with the view at 1 - 0.5.
//  - Horizontal scroll: the scroll's rule for both axes. The avoider starts
//    just right of the screen and moves right with the view at 1 - 0.5
//    (the plain edges would send it left); its top is on 448 of the screen,
//    which the still vertical axis reads with its margin of |0 + 1|, so it
//    moves up (the plain edges would leave it there).
TEST(MotionAndWarps, TheOffscreenAvoidanceTakesItsRuleFromTheHorizontalScroll) {
  testkit::ScratchDir dir;
  const fs::path vertical = dir.Path() / "vertical", horizontal = dir.Path() / "horizontal";
  {
    WriteProject(vertical, {});
    StageRecord st = QuietRoom(20, 5);
    st.m_nHeight = 60;
    st.m_nScrollLimitBottom = 59;
    st.m_nAutoScrollY = 1;
    st.m_nAutoScrollSpeedY = 100;
    HeroOf(st).m_sY = 3;  // the view starts at the top of the stage
    st.m_vecPlacedCharas.push_back(Avoider(10, 15, 6));  // up
    st.m_vecPlacedCharas.push_back(Standing(15, 15));
    SaveStage(vertical, st, "data\\levx\\Avoid.levx_001");
  }
  {
    WriteProject(horizontal, {});
    StageRecord st = RoomWithout(QuietRoom(60, 5), {20, 25});
    st.m_nAutoScrollX = 1;
    st.m_nAutoScrollSpeedX = 100;
    st.m_vecPlacedCharas.push_back(Avoider(20, 14, 8));  // up-left
    st.m_vecPlacedCharas.push_back(Standing(25, 14));
    SaveStage(horizontal, st, "data\\levx\\Avoid.levx_001");
  }
  std::vector<e2e::Run> runs;
  for (const fs::path& root : {vertical, horizontal})
    runs.push_back(PlayerRun(root, "", 30, {"data/levx/Avoid.levx"},
                             {"MORVANE_STAGE_TRACE=" + (root / "stage-trace.txt").string()}));
  const auto results = e2e::RunAll(runs, 2);
  e2e::ExpectCleanRun(vertical, results[0]);
  e2e::ExpectCleanRun(horizontal, results[1]);

  // How far the avoider is from the standing character, frame by frame
  // (after taking off the columns between them).
  auto apart = [](const fs::path& root, int columns) {
    const auto avoider = TracedPositions(root / "stage-trace.txt", 1);
    const auto standing = TracedPositions(root / "stage-trace.txt", 2);
    std::vector<std::pair<double, double>> out;
    for (std::size_t i = 0; i < avoider.size() && i < standing.size(); ++i)
      out.emplace_back(avoider[i].first - standing[i].first + columns * 32.0, avoider[i].second - standing[i].second);
    return out;
  };
  const auto up = apart(vertical, 5);
  ASSERT_GT(up.size(), 20u) << TraceSummary(vertical);
  EXPECT_EQ(up.back().first, 0);
  EXPECT_LE(up.back().second, -10.0) << Listed(Steps(up, true));
  EXPECT_GE(up.back().second, -11.0) << Listed(Steps(up, true));

  const auto left = apart(horizontal, 5);
  ASSERT_GT(left.size(), 20u) << TraceSummary(horizontal);
  EXPECT_GE(left.back().first, 30.0) << Listed(Steps(left));
  EXPECT_DOUBLE_EQ(left.back().second, -0.5);
}
