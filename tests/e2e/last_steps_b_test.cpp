// Messages, warps and chasers seen through the whole program, headless on
// small projects written here, with the stage trace (MORVANE_STAGE_TRACE)
// and dumped frames drawn with the box glyphs: a message replaced by its id
// shows the replacing command's character variables; a refreshed message
// keeps its choices; a message that is not waiting for a key has no choices
// and no cursor; a warp to a block places a scaled character as it stands
// when placed there, held inside the scroll limits; homing and charging
// characters on a scrolling stage account for the scroll by whether they
// and their target carry with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "project/system_data.h"
#include "tests/support/player_runs.h"
#include "tests/support/story_project.h"
#include "tests/support/shell_process.h"
#include "tests/support/room_project.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using namespace roomproject;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

// Chara command kinds used here besides those of the life projects.
constexpr int kCharge = 5, kHoming = 6, kWarp = 20, kSetTarget = 21;

// A headless run of the stage file rel of the game at root for `frames`
// frames, with its stage trace and its last frame dumped.
e2e::Run StageRun(const fs::path& root, const std::string& rel, int frames) {
#if defined(__SANITIZE_THREAD__)
  const int limitMs = 900000;
#else
  const int limitMs = 240000;
#endif
  return {{kPlayer, "-C", root.string(), "--headless", "--frames", std::to_string(frames), "--unpaced",
           "--dump-frame", (root / "frame.bmp").string(), rel},
          {e2e::RuntimeEnv(root), "MORVANE_STAGE_TRACE=" + (root / "stage-trace.txt").string(),
           "MORVANE_TEST_BOX_GLYPHS=1"},
          limitMs};
}

// A frame of the stage trace: of play, or of a wait.
struct Frame {
  bool wait = false;
  std::map<int, std::pair<double, double>> at;  // id (-1 the hero): x, y
  std::vector<std::array<int, 3>> messages;     // kind, x, y
};
std::vector<Frame> ReadFrames(const fs::path& path) {
  std::vector<Frame> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream w(line);
    std::string tag;
    w >> tag;
    if (tag == "frame" || tag == "wait") {
      out.push_back({});
      out.back().wait = tag == "wait";
      continue;
    }
    if (out.empty()) continue;
    Frame& f = out.back();
    int id = -1;
    double x = 0, y = 0;
    if ((tag == "chara" && w >> id >> x >> y) || (tag == "hero" && w >> x >> y)) {
      f.at[id] = {x, y};
    } else if (tag == "message" || tag == "wait-message") {
      std::array<int, 3> m{};
      if (w >> m[0] >> m[1] >> m[2]) f.messages.push_back(m);
    }
  }
  return out;
}

// ---- a warp to a block -------------------------------------------------------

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

// Characters of scale 2 and 3 standing at columns 4 and 7 warp to block
// (11, 13) (by reference 1 and 3) and stand where characters of their
// scales placed on (16, 13) stand, five blocks further; the hero at column
// 1 warps to column 40 of a stage 20 wide and is held at its right limit.
TEST(LastStepsB, AWarpToABlockPlacesAsTheBlocksPlacementDoes) {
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
  const e2e::Run run = StageRun(root, "data/levx/Warp.levx", 100);
  e2e::ExpectCleanRun(root, shelltest::RunProcess(run.args, run.env, run.timeoutMs));
  const auto trace = ReadFrames(root / "stage-trace.txt");
  ASSERT_GT(trace.size(), 80u);
  const Frame& start = trace.front();
  const Frame& end = trace.back();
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
TEST(LastStepsB, AWarpToAScreenPointFollowsTheViewToTheHalfPixel) {
  testkit::ScratchDir dir;
  const fs::path root = dir.Path();
  WriteProject(root, {});
  StageRecord st = Room(60, 1);
  st.m_nStartCaption1 = st.m_nStartCaption2 = 0;
  st.m_nAutoScrollX = 1;
  st.m_nAutoScrollSpeedX = 5;
  FlowCommand warp = Cmd(kWarp, {});
  cEdMove& m = warp.m_Move.Create();
  m.m_byMoveMode = 5;
  m.m_byCoordSystem = 2;
  m.m_byUnit = 1;
  m.m_byUseY = 0;
  m.m_sTargetX = 300;
  CharaDef c = Stander(8, {});
  c.m_vecFlows.clear();
  c.m_vecFlows.push_back(Flow(kTrigAlways, {warp}));  // again and again
  st.m_vecPlacedCharas.push_back(c);
  SaveStage(root, st, "data\\levx\\Screen.levx_001");
  const e2e::Run run = StageRun(root, "data/levx/Screen.levx", 60);
  e2e::ExpectCleanRun(root, shelltest::RunProcess(run.args, run.env, run.timeoutMs));
  const auto trace = ReadFrames(root / "stage-trace.txt");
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

// ---- homing and charging on a scrolling stage -----------------------------------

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
TEST(LastStepsB, ChasersOnAScrollingStageCountTheScrollByWhoCarriesWithIt) {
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
    runs.push_back(StageRun(root, "data/levx/Chase.levx", 60));
  }
  const auto results = e2e::RunAll(runs, 4);
  for (std::size_t i = 0; i < roots.size(); ++i) {
    const Variant& v = variants[i];
    e2e::ExpectCleanRun(roots[i], results[i]);
    const auto trace = ReadFrames(roots[i] / "stage-trace.txt");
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

}  // namespace
