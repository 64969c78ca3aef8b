// Steps of a stage's play seen through the whole program, headless with
// scripted keys and the run's trace (--trace): a replay recorded by an older
// project plays its distance conditions by the rule of its time; status
// operations on byte and int16 fields work in the field's width; the
// stage-clear command's own flag decides whether the replay counts as
// cleared; a game speed of 20 runs 20 sub-steps a frame; every start of a
// stage scrolls its backgrounds from their origin; a warp in the input
// direction goes where the input points at the warp; the off-screen
// avoidance takes its rule from the horizontal scroll.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "core/record.h"
#include "progress/progress_data.h"
#include "progress/replay.h"
#include "tests/support/player_runs.h"
#include "tests/support/story_project.h"
#include "tests/support/shell_process.h"
#include "tests/support/room_project.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using e2e::KeyPlan;
using namespace roomproject;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

// A headless run of the game at root for `frames` frames with its trace, to
// be run by itself or beside runs of other game folders.
e2e::Run PlayerRun(const fs::path& root, const std::string& keys, int frames,
                      const std::vector<std::string>& extra = {}, const std::vector<std::string>& env = {}) {
  return e2e::TracedRun(kPlayer, root, keys, frames, extra, env);
}

shelltest::ProcessResult RunPlayer(const fs::path& root, const std::string& keys, int frames,
                                   const std::vector<std::string>& extra = {},
                                   const std::vector<std::string>& env = {}) {
  const e2e::Run run = PlayerRun(root, keys, frames, extra, env);
  return shelltest::RunProcess(run.args, run.env, run.timeoutMs);
}

// The set-up lines of a trace, and the frames of play after each.
struct Attempt {
  std::string setup;
  std::vector<std::string> play;
};
std::vector<Attempt> Attempts(const fs::path& trace) {
  std::vector<Attempt> out;
  for (const auto& l : TraceLines(trace)) {
    if (l.rfind("setup ", 0) == 0) out.push_back({l, {}});
    else if (l.rfind("play ", 0) == 0 && !out.empty()) out.back().play.push_back(l);
  }
  return out;
}
// The state hash of a play line ("play N HASH ...").
std::string HashOf(const std::string& play) { return play.substr(play.find(' ', 5) + 1, 16); }

std::string TraceSummary(const fs::path& root) {
  std::string t;
  for (const auto& l : TraceLines(root / "trace.txt"))
    if (l.rfind("play", 0) != 0) t += l + "\n";
  for (const auto& l : e2e::ReportLinesOf(root)) t += "report: " + l + "\n";
  return t;
}

// New game on slot 1, onto the map's point right of the start, "ステージに挑む".
KeyPlan NewGameIntoTheStage() {
  KeyPlan plan;
  plan.At(60).Press("Z", 40).Press("Z");
  plan.At(200).Press("RIGHT").Press("Z").Press("UP").Press("Z");
  return plan;
}

// Title row 4 "リプレイ", then the first replay of the list.
std::string FirstReplay() {
  KeyPlan plan;
  plan.At(60);
  for (int i = 0; i < 4; ++i) plan.Press("DOWN", 10);
  plan.Press("Z", 60);
  plan.Press("Z");
  return plan.Text();
}

std::vector<std::string> ReplayFiles(const fs::path& root) {
  std::vector<std::string> out;
  if (!fs::exists(root / "user_data/rcdx")) return out;
  for (const auto& e : fs::directory_iterator(root / "user_data/rcdx")) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

using e2e::ChangeSystemData;

// Writes a replay file again with the record layout of data version `version`.
void RewriteReplay(const fs::path& root, const std::string& name, std::int32_t version) {
  UseProjectSettings();
  const auto previous = platform::WorkRoot();
  platform::SetWorkRoot(root);
  testkit::ResetStageGlobals();
  ReplayRecord replay;
  ProgressData snapshot;
  StageRecordReplayPart stage(WorkingStage(), LoadedStage());
  const std::string rel = "user_data\\rcdx\\" + name;
  ASSERT_TRUE(LoadReplayFile(rel, replay, stage, snapshot)) << name;
  const auto real = root / "user_data/rcdx" / name;
  platform::SetReadOnly(real, false);
  fs::remove(real);
  const std::int32_t saved = g_nDataVersion;
  g_nDataVersion = version;
  for (DataRecord* r : std::initializer_list<DataRecord*>{&WorkingStage(), &LoadedStage(), &replay, &snapshot})
    r->RegisterFields(version);
  const bool ok = SaveReplayFile(rel, replay, stage, snapshot);
  g_nDataVersion = saved;
  WorkingStage().RegisterFields(saved);
  LoadedStage().RegisterFields(saved);
  platform::SetWorkRoot(previous);
  ASSERT_TRUE(ok) << name;
}

// ---- distance conditions in an old replay -------------------------------------

// A distance condition: the hero within r = 4 half blocks + `pixels`
// horizontally of the character.
Condition HeroWithinRange(int pixels) {
  Condition c;
  c.m_byKind = 7;
  c.m_byLeftWhose = 0;
  c.m_nValue = 4;
  c.m_sRightVarIndex = static_cast<std::int16_t>(pixels);
  c.m_byDistShape = 0;
  c.m_byCompare = 0;
  return c;
}

// A straight move to the right at `speed` for `tenths` tenths of a second.
FlowCommand StraightMoveRight(int speed, int tenths) {
  FlowCommand run = Cmd(2, {}, "", tenths);
  cEdMove& m = run.m_Move.Create();
  m.m_byDirection = 3;
  m.m_sTime = static_cast<std::int16_t>(speed);
  m.m_byAnimation = 0;
  return run;
}

// The hero moves right, a pixel a sub-step, past ten standing characters
// whose flows take one of their hit points whenever they find the hero
// within their range; the ranges differ by a pixel each, so that one of
// their edges falls within the sub-step's move whose rectangle the old rule
// leaves behind. Two seconds in, the hero's HP drops to 0 (a miss, which
// saves the play).
StageRecord RangeStage() {
  StageRecord st = Room(40, 3);
  st.m_nStartCaption1 = st.m_nStartCaption2 = 0;
  for (int pixels = 0; pixels < 10; ++pixels) {
    CharaDef guard;
    guard.m_sGraphic = 1;
    guard.m_byController = 1;
    guard.m_nMaxHp = 999999;
    guard.m_sX = 12;
    guard.m_sY = 13;
    guard.m_nHeldItem = -1;
    FlowDef watch = Flow(kTrigAlways, {Cmd(kRunCode, {}, "hp = hp - 1")});
    watch.m_vecConditions.push_back(HeroWithinRange(pixels));
    guard.m_vecFlows.push_back(watch);
    st.m_vecPlacedCharas.push_back(guard);
  }
  HeroOf(st).m_vecFlows.push_back(Flow(kTrigAlways, {Cmd(kWait, {}, "", 20), Cmd(kRunCode, {}, "hp = 0"), EndThisFlow()}));
  HeroOf(st).m_vecFlows.push_back(Flow(kTrigAlways, {StraightMoveRight(100, 100)}));
  return st;
}

// The frames of the first attempt of a run's trace.
std::vector<std::string> FirstAttemptHashes(const fs::path& root) {
  const auto attempts = Attempts(root / "trace.txt");
  std::vector<std::string> out;
  if (attempts.empty()) return out;
  for (const auto& l : attempts[0].play) out.push_back(HashOf(l));
  return out;
}

// A play recorded while the project kept the targets' rectangles as they
// were (projects before version 782), saved as a version-781 replay, plays
// back the same in a project without that switch: the replay's version
// keeps the old rule. The same replay saved at the current version takes
// the new rule and goes another way, which shows the rule matters here.
TEST(StageSteps, AnOldReplayPlaysItsDistanceConditionsByTheRuleOfItsTime) {
  testkit::ScratchDir dir;
  const fs::path root = dir.Path();
  WriteProject(root, {{1, "Range.levx"}}, kWindowIni, 1);
  SaveStage(root, RangeStage(), "data\\levx\\Range.levx_001");
  ChangeSystemData(root, [](SystemData& s) { s.m_bCompat782 = 1; });
  KeyPlan plan = NewGameIntoTheStage();
  plan.At(480).Press("DOWN").Press("Z", 150);
  shelltest::ProcessResult r = RunPlayer(root, plan.Text(), plan.Frame());
  ASSERT_TRUE(r.exited) << e2e::Describe(r);
  ASSERT_EQ(r.exitCode, 0);
  const auto recorded = FirstAttemptHashes(root);
  const auto files = ReplayFiles(root);
  ASSERT_EQ(files.size(), 1u) << TraceSummary(root);
  ASSERT_GT(recorded.size(), 100u);

  ChangeSystemData(root, [](SystemData& s) { s.m_bCompat782 = 0; });
  auto playBack = [&](std::int32_t version) {
    RewriteReplay(root, files[0], version);
    fs::remove(root / "trace.txt");
    shelltest::ProcessResult p = RunPlayer(root, FirstReplay(), 520);
    EXPECT_TRUE(p.exited) << e2e::Describe(p);
    EXPECT_EQ(p.exitCode, 0);
    return FirstAttemptHashes(root);
  };
  // The frame of the miss itself ends the recording: the frames before it
  // are compared.
  const std::size_t frames = recorded.size() - 1;
  const auto old = playBack(781);
  ASSERT_GE(old.size(), frames) << TraceSummary(root);
  for (std::size_t i = 0; i < frames; ++i)
    ASSERT_EQ(old[i], recorded[i]) << "frame " << i << " of the version-781 replay\n" << TraceSummary(root);

  const auto current = playBack(RecordVersion);
  ASSERT_GE(current.size(), frames) << TraceSummary(root);
  std::size_t firstDifference = 0;
  while (firstDifference < frames && current[firstDifference] == recorded[firstDifference]) ++firstDifference;
  EXPECT_LT(firstDifference, frames);
}

// ---- game speed ------------------------------------------------------------------

// A game speed of 20 is a speed factor of its own: 20 sub-steps a frame and
// a speed cap of 120 pixels a frame (6 a sub-step). The hero, far faster
// than the cap, runs right at 120 pixels a frame.
TEST(StageSteps, GameSpeedTwentyRunsTwentySubStepsAFrame) {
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

// ---- backgrounds scroll from their origin at every start -------------------------

// A room (Room) whose play begins at once, without start captions.
StageRecord QuietRoom(int width, int heroX) {
  StageRecord st = Room(width, heroX);
  st.m_nStartCaption1 = st.m_nStartCaption2 = 0;
  return st;
}

// The run's frame of a play line.
int FrameOf(const std::string& play) { return std::atoi(Field(play, "frame").c_str()); }

// A stage with one picture layer that scrolls by itself horizontally at
// `speed` pixels a frame from the offset the file stores; a second into
// each attempt the hero's HP drops to 0 and the stage starts again.
StageRecord BackgroundStage(double speed, double storedOffset) {
  StageRecord st = QuietRoom(20, 5);
  st.m_vecLayers.resize(1);
  BackgroundLayer& back = st.m_vecLayers.At(0);
  back.m_nFillColor = 0;
  back.m_strPicture = "bmp\\Back.bmp";
  back.m_nAutoX = 1;
  back.m_dAutoSpeedX = speed;
  back.m_dOffsetX = storedOffset;
  HeroOf(st).m_vecFlows.push_back(Flow(kTrigAlways, {Cmd(kWait, {}, "", 10), Cmd(kRunCode, {}, "hp = 0"), EndThisFlow()}));
  return st;
}

// A layer standing still (speed 0) whose file stores the offset 100 shows
// as one that stores 0, in the first attempt and after the restart; a
// scrolling layer starts from offset 0 at every start, whatever its file
// stores (or the first attempt left), so it shows as one that stores 0.
TEST(StageSteps, BackgroundsScrollFromTheirOriginAtEveryStart) {
  struct Variant {
    const char* name;
    double speed, stored;
  };
  const Variant variants[] = {{"still-0", 0, 0}, {"still-100", 0, 100}, {"moving-0", 3, 0}, {"moving-100", 3, 100}};
  testkit::ScratchDir dir;
  std::vector<fs::path> roots;
  for (const Variant& v : variants) {
    roots.push_back(dir.Path() / v.name);
    WriteProject(roots.back(), {});
    // Stripes of 8 pixels in two colours: any offset not a multiple of 16 shows.
    storyproject::WriteFlatPicture(roots.back() / "bmp" / "Back.bmp", 640, 480, 30);
    SaveStage(roots.back(), BackgroundStage(v.speed, v.stored), "data\\levx\\Back.levx_001");
  }
  const std::vector<std::string> stageArg = {"data/levx/Back.levx"};

  // The frames of play are the same in every variant: the trace of one
  // gives the tenth frame of each attempt.
  shelltest::ProcessResult r = RunPlayer(roots[0], "", 300, stageArg);
  ASSERT_TRUE(r.exited) << e2e::Describe(r);
  ASSERT_EQ(r.exitCode, 0);
  const auto attempts = Attempts(roots[0] / "trace.txt");
  ASSERT_GE(attempts.size(), 2u) << TraceSummary(roots[0]);
  ASSERT_GT(attempts[0].play.size(), 10u);
  ASSERT_GT(attempts[1].play.size(), 10u);
  const int frames[2] = {FrameOf(attempts[0].play[10]), FrameOf(attempts[1].play[10])};
  ASSERT_GT(frames[1], frames[0]);

  // shown[variant][attempt]: that frame dumped by a run that ends on it.
  std::vector<std::array<std::vector<std::uint8_t>, 2>> shown(std::size(variants));
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::vector<e2e::Run> runs;
    for (const fs::path& root : roots)
      runs.push_back(PlayerRun(root, "", frames[attempt] + 1, {"--dump-frame", (root / "frame.bmp").string(), stageArg[0]}));
    const auto results = e2e::RunAll(runs, 4);
    for (std::size_t i = 0; i < roots.size(); ++i) {
      e2e::ExpectCleanRun(roots[i], results[i]);
      shown[i][static_cast<std::size_t>(attempt)] = testkit::ReadFile(roots[i] / "frame.bmp");
      ASSERT_EQ(shown[i][static_cast<std::size_t>(attempt)].size(), 54u + 640u * 480u * 3u) << variants[i].name;
    }
  }
  for (std::size_t attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt + 1));
    EXPECT_TRUE(shown[1][attempt] == shown[0][attempt]) << "the still layer shows its stored offset";
    EXPECT_TRUE(shown[3][attempt] == shown[2][attempt]) << "the scrolling layer starts from its stored offset";
    EXPECT_FALSE(shown[2][attempt] == shown[0][attempt]) << "the scrolling layer does not scroll";
  }
}

// ---- the input direction of a warp -------------------------------------------------

// Key slots of a key condition: the left and right directions.
constexpr int kLeftSlot = 1, kRightSlot = 2;
// The warp, a chara command, and its form among an item's take commands.
constexpr int kWarp = 20, kItemWarp = 5;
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

// The hero's flow, started by the first direction held (from frame 100),
// waits half a second and warps in the input direction; ten frames after
// the start the other direction is held instead. The warp goes where the
// input points at the warp, not where it pointed when the flow started.
TEST(StageSteps, AWarpInTheInputDirectionFollowsTheInputAtTheWarp) {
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
TEST(StageSteps, AnItemsWarpInTheInputDirectionReadsTheInput) {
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

// ---- the off-screen avoidance on scrolling stages -------------------------------------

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
TEST(StageSteps, TheOffscreenAvoidanceTakesItsRuleFromTheHorizontalScroll) {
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

}  // namespace
