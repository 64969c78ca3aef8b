// What the stage's flows and status operations do, seen through the whole
// program: small stages test-played headless by the real player, each run
// leaving its trace, stage trace and last frame. Command bodies act on the
// stage; every command runs with its defaults; a command's animation shows
// ahead of it; a looping flow keeps its animation list bounded; a flow
// operation naming an empty target fails; status operations on narrow fields
// wrap and clamp; a size factor too large for its byte is ignored; the
// hero's "not on the screen" condition holds once it leaves the view.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "core/record.h"
#include "progress/progress_data.h"
#include "progress/replay.h"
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
using e2e::KeyPlan;
using e2e::LastHp;
using e2e::NewGameIntoTheStage;
using e2e::ReadStageTrace;
using e2e::ReplayFiles;
using e2e::RunPlayer;
using e2e::StageTrace;
using e2e::TraceFrame;
using e2e::TraceSummary;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

// The characters' hit points at the end of a run, by id, from the stage
// trace (MORVANE_STAGE_TRACE: "chara ID X Y ... hp N ...").
std::map<int, int> LastHitPoints(const fs::path& path) {
  std::map<int, int> hp;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string kind;
    int id = 0;
    if (!(words >> kind >> id) || kind != "chara") continue;
    for (std::string w; words >> w;)
      if (w == "hp") words >> hp[id];
  }
  return hp;
}

// A flow operation (chara command 16) that stops its own flow for good
// (operation 5, scope 0) with the owner parameter `owner`, storing its
// result.
FlowCommand StopThisFlowForGood(int owner) { return Cmd(kFlowOperation, {5, 0, 0, owner, 1}); }

// A character at column x whose always-flow runs the flow operation with
// `owner`, then takes one of its own hit points, then waits a tenth.
CharaDef Runner(int x, int owner) {
  CharaDef c;
  c.m_sGraphic = 1;
  c.m_byController = 1;
  c.m_nMaxHp = 1000;
  c.m_sX = static_cast<std::int16_t>(x);
  c.m_sY = 13;
  c.m_nHeldItem = -1;
  c.m_vecFlows.push_back(
      Flow(kTrigAlways, {StopThisFlowForGood(owner), Cmd(kRunCode, {}, "hp = hp - 1"), Cmd(kWait, {}, "", 1)}));
  return c;
}

// The status operation, a chara command.
constexpr int kStatusOperation = 22;

// A status operation of the hero on its own status `selector`: operator op
// with the constant v.
FlowCommand StatusOp(int selector, int op, int v) {
  std::vector<std::int32_t> p(25, 0);
  p[4] = selector;
  p[6] = op;
  p[8] = v;
  return Parallel(Cmd(kStatusOperation, p));
}
// Common value `index` := the hero's status `selector`.
FlowCommand CopyToCommon(int index, int selector) {
  std::vector<std::int32_t> p(25, 0);
  p[0] = 1;
  p[2] = index;
  p[7] = 2;
  p[14] = selector;
  return Parallel(Cmd(kStatusOperation, p));
}

// The byte and int16 statuses: the operand is cut to the field's width, +,
// - and x wrap there, then the status's range holds the result.
struct NarrowCase {
  const char* what;
  int selector, start, op, v, want;
};
const NarrowCase kNarrow[] = {
    {"character id 90 + 50 wraps to -116, held at 0", 5, 90, 1, 50, 0},
    {"character id 60 + 70 wraps to -126, held at 0", 5, 60, 1, 70, 0},
    {"layer 5 - 256: the operand cuts to 0", 8, 5, 2, 256, 5},
    {"impact 10 + 250: the operand cuts to -6", 12, 10, 1, 250, 4},
    {"impact 10 x 13 = 130 wraps negative: the bound on its side", 12, 10, 3, 13, 20},
    {"impact -10 x 13 = -130 wraps positive: the bound on its side", 12, -10, 3, 13, -20},
    {"impact defence 20 x 13 = 260 wraps to 4", 14, 20, 3, 13, 4},
    {"mark 100 + 65546: the operand cuts to 10", 9, 100, 1, 65546, 110},
    {"mark 100 + 32700 wraps to -32736, held at 0", 9, 100, 1, 32700, 0},
    {"stop 150 + 65486: the operand cuts to -50", 15, 150, 1, 65486, 100},
};

// Life-1: before it starts, the hero runs the table of operations, each
// result copied to a common value (10 on), then takes the goal in its cell:
// a clear to Life-2 with the command's own flag (parameter 10) at 0,
// saved after the clear. Life-2 clears to Life-3 with the flag at 1.
void WriteNarrowChain(const fs::path& root) {
  WriteProject(root, {{1, "Life-1.levx"}});
  StageRecord one = Room(20, 5);
  one.m_nStartCaption1 = one.m_nStartCaption2 = 0;
  one.m_nClearCaption = 0;
  one.m_nEndMode = 1;
  std::vector<FlowCommand> ops;
  for (std::size_t i = 0; i < std::size(kNarrow); ++i) {
    const NarrowCase& c = kNarrow[i];
    ops.push_back(StatusOp(c.selector, 0, c.start));
    ops.push_back(StatusOp(c.selector, c.op, c.v));
    ops.push_back(CopyToCommon(10 + static_cast<int>(i), c.selector));
  }
  HeroOf(one).m_vecFlows.push_back(Flow(kTrigBeforeStart, ops));
  std::vector<std::int32_t> clear = ClearToNext(1);
  clear[10] = 0;
  AddGoal(one, 5, {ItemCmd(kItemStageClear, clear)});
  SaveStage(root, one, "data\\levx\\Life-1.levx_001");

  StageRecord two = Room(20, 5);
  two.m_nStartCaption1 = two.m_nStartCaption2 = 0;
  two.m_nClearCaption = 0;
  two.m_nEndMode = 1;
  clear[10] = 1;
  AddGoal(two, 5, {ItemCmd(kItemStageClear, clear)});
  SaveStage(root, two, "data\\levx\\Life-2.levx_001");

  StageRecord three = Room(20, 5);
  three.m_nStartCaption1 = three.m_nStartCaption2 = 0;
  SaveStage(root, three, "data\\levx\\Life-3.levx_001");
}

}  // namespace

// Command bodies against the stage of the running player: a manually faced
// enemy turns right, fires for a second (ten shots, each with its sound),
// swings a sword (one sword, one sound), turns towards the hero
// (its first target, to its left), takes the hero's graphic and asks for
// music 2.
TEST(FlowsAndStatuses, CommandBodiesActOnTheStage) {
  testkit::ScratchDir dir;
  std::vector<Play> plays;
  plays.push_back({"bodies",
                   [](TestStage& s) {
                     CharaDef& e = s.Chara(demo::kPalShooter, 12, 11);
                     e.m_byFacingMoves = 1;
                     e.m_vecFlows.clear();
                     FlowCommand shot = Command(11, 10);
                     cEdShot& block = shot.m_Shot.Create();
                     block.m_byCount = 1;
                     block.m_sGraphic = demo::kGfxEnemyShot;
                     block.m_sSpeed = 40;
                     block.m_byLimitedLife = 1;
                     block.m_sLifeTime = 10;
                     shot.m_sSound = demo::kSoundShot;
                     FlowCommand sword = Command(12, 10);
                     sword.m_Shot.Create();  // sword type 0
                     sword.m_sSound = demo::kSoundDamage;
                     e.m_vecFlows.push_back(Flow(0, {Command(9, 1, {1}), shot, sword, Command(9, 1, {2}),
                                                     Command(26, 0, {1, demo::kGfxHero, 0}), Command(36, 0, {2, 1}),
                                                     Command(1, 100)}));
                   },
                   "", 200});
  RunPlays(dir, plays);
  const auto t = ReadStageTrace(dir / "bodies" / "trace.txt").frames;
  ASSERT_FALSE(t.empty());
  int shotSounds = 0, swordSounds = 0, rightFrames = 0;
  std::vector<int> music;
  for (const TraceFrame& f : t) {
    shotSounds += Count(f.sounds, demo::kSoundShot);
    swordSounds += Count(f.sounds, demo::kSoundDamage);
    music.insert(music.end(), f.music.begin(), f.music.end());
    auto it = f.charas.find(kEnemyId);
    if (f.state == 2 && it != f.charas.end() && it->second.dir == 1) ++rightFrames;
  }
  EXPECT_EQ(shotSounds, 10);
  EXPECT_EQ(swordSounds, 1);
  EXPECT_EQ(t.back().shots, 11);  // ten shots and the sword
  // Facing right while it fires and swings, then towards the hero.
  // Facing right through the turn (a tenth), the shots (a second) and the
  // sword (as long as the sword's animation, two tenths, whatever its
  // command says), then towards the hero.
  EXPECT_EQ(rightFrames, 6 + 60 + 12);
  const auto& last = t.back().charas.at(kEnemyId);
  EXPECT_EQ(last.dir, 0);
  EXPECT_EQ(last.graphic, demo::kGfxHero);
  EXPECT_EQ(std::count(music.begin(), music.end(), 2), 1);
  e2e::Frame frame;
  ASSERT_TRUE(e2e::LoadFrame(dir / "bodies" / "last.bmp", frame));
  EXPECT_TRUE(e2e::ShowsPicturePart(frame, "bmp/Character1.bmp", last.shown * 32, demo::kGfxHero * 32,
                                    32, 32, last.left, last.top));
}

// Every chara command in an enemy's flow and every item command in an
// item's take list, each with the parameters a new command gets (but those
// that end the stage or a life with them: stage clear, the status
// operations, which set HP to 0, and disappear): the stage plays on without a fault or a
// report of a bad index (the program ends cleanly with a text window still
// open), the flow and the item's list run to their ends.
TEST(FlowsAndStatuses, EveryCommandRunsWithItsDefaults) {
  testkit::ScratchDir dir;
  std::vector<Play> plays;
  plays.push_back({"every",
                   [](TestStage& s) {
                     CharaDef& e = s.Chara(demo::kPalWalker, 14, 11);
                     e.m_vecFlows.clear();
                     std::vector<FlowCommand> commands;
                     for (int kind = 0; kind < 40; ++kind)
                       if (kind != 17 && kind != 22 && kind != 23 && kind != 24) commands.push_back(Command(kind, 1));
                     commands.push_back(Command(35, 0, {demo::kSoundGoal}));  // the end of the flow reached
                     commands.push_back(Command(1, 100));
                     e.m_vecFlows.push_back(Flow(0, commands));
                     ItemDef& item = s.Item(demo::kPalCoin, 6, 11);
                     item.m_vecTakeCommands.clear();
                     for (int kind = 1; kind < 25; ++kind)
                       if (kind != 2 && kind != 7 && kind != 8 && kind != 9) item.m_vecTakeCommands.push_back(ItemCommand(kind));
                     item.m_vecTakeCommands.push_back(ItemCommand(20, {demo::kSoundHeal}));  // the end of the list
                   },
                   "30 RIGHT\n90\n", 400});
  RunPlays(dir, plays);
  const auto t = ReadStageTrace(dir / "every" / "trace.txt").frames;
  ASSERT_FALSE(t.empty());
  EXPECT_EQ(t.back().state, 2);
  int flowEnd = 0, listEnd = 0;
  for (const TraceFrame& f : t) {
    flowEnd += Count(f.sounds, demo::kSoundGoal);
    listEnd += Count(f.sounds, demo::kSoundHeal);
  }
  EXPECT_EQ(flowEnd, 1);
  EXPECT_EQ(listEnd, 1);
}

// The attack animation is drawn ahead of the shot, then it ends.
TEST(FlowsAndStatuses, ACommandsAnimationShowsAheadOfItThenEnds) {
  testkit::ScratchDir dir;
  std::vector<Play> plays;
  // A shooter whose command carries the attack animation: the cue shows it
  // the animation's length (12 frames) ahead of the command, then it ends;
  // a run of the flow lasts 1.5 s. The run stops inside the third
  // animation (play frames 199 to 210, after 11 frames of fade-in), to look
  // at the drawing.
  plays.push_back({"attack",
                   [](TestStage& s) {
                     CharaDef& e = s.Chara(demo::kPalShooter, 15, 11);
                     e.m_vecFlows.clear();
                     FlowCommand shot = Command(1, 10);
                     shot.m_sAnime = 1;
                     e.m_vecFlows.push_back(Flow(0, {Command(1, 5), shot}));
                   },
                   "", 216});
  RunPlays(dir, plays);
  std::map<std::string, std::vector<TraceFrame>> trace;
  for (const Play& p : plays) trace[p.name] = ReadStageTrace(p.root / "trace.txt").frames;
  const auto& t = trace["attack"];
  int attackFrames = 0, cycles = 0;
  bool in = false;
  for (const TraceFrame& f : t) {
    auto it = f.charas.find(kEnemyId);
    if (f.state != 2 || f.frame == 0 || it == f.charas.end()) continue;
    const int shown = it->second.shown;
    const bool attack = shown == 2 || shown == 3;
    attackFrames += attack;
    if (attack && !in) ++cycles;
    in = attack;
  }
  // Two whole cues of 12 frames and the start of the third.
  EXPECT_GE(cycles, 3);
  EXPECT_GE(attackFrames, 24);
  // Between the cues the animation has left the list.
  bool emptied = false;
  for (const TraceFrame& f : t) {
    auto it = f.charas.find(kEnemyId);
    if (f.state == 2 && it != f.charas.end() && it->second.runs == 0 && f.frame > 150) emptied = true;
  }
  EXPECT_TRUE(emptied);
  // The last frame shows the shooter's attack cell at its place.
  ASSERT_FALSE(t.empty());
  const auto& last = t.back().charas.at(kEnemyId);
  const int shown = last.shown;
  EXPECT_TRUE(shown == 2 || shown == 3) << "the run ended on cell " << shown;
  e2e::Frame frame;
  ASSERT_TRUE(e2e::LoadFrame(dir / "attack" / "last.bmp", frame));
  EXPECT_TRUE(e2e::ShowsPicturePart(frame, "bmp/Character1.bmp", shown * 32, demo::kGfxShooter * 32, 32, 32,
                                    last.left, last.top));
}

// A flow that starts an animation and waits, looping for 10,000 frames:
// the character's list of running animations stays bounded. The attack
// animation (two frames) ends and leaves the list before the next run; the
// demo's animation 0 has no frames and never ends, so the list is held at
// its bound of 256, with one report line.
TEST(FlowsAndStatuses, ALoopingFlowKeepsItsAnimationListBounded) {
  testkit::ScratchDir dir;
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer build plays ten times slower: the never-ending animation
  // reaches the bound by about frame 4,600 (one run in 18 frames).
  constexpr int kFrames = 6000;
#else
  constexpr int kFrames = 10000;
#endif
  auto looping = [](int anime) {
    return [=](TestStage& s) {
      CharaDef& e = s.Chara(demo::kPalShooter, 12, 11);
      e.m_vecFlows.clear();
      e.m_vecFlows.push_back(Flow(0, {Command(28, 0, {anime, 0}), Command(1, 3)}));
    };
  };
  std::vector<Play> plays;
  plays.push_back({"ends", looping(1), "", kFrames});
  plays.push_back({"never-ends", looping(0), "", kFrames});
  RunPlays(dir, plays);
  struct Expect {
    const char* name;
    int most;
    std::size_t lines;
  };
  for (const Expect e : {Expect{"ends", 1, 0}, Expect{"never-ends", 256, 1}}) {
    SCOPED_TRACE(e.name);
    const auto t = ReadStageTrace(dir / e.name / "trace.txt").frames;
    int most = 0, frames = 0;
    for (const TraceFrame& f : t) {
      auto it = f.charas.find(kEnemyId);
      if (it == f.charas.end()) continue;
      ++frames;
      most = std::max(most, it->second.runs);
    }
    EXPECT_GT(frames, kFrames - 100);
    EXPECT_EQ(most, e.most);
    std::size_t lines = 0;
    for (const auto& l : e2e::ReportLinesOf(dir / e.name))
      if (l.find("\x83\x41\x83\x6a\x83\x81") != std::string::npos) ++lines;  // "アニメ"
    EXPECT_EQ(lines, e.lines);
  }
}

// Every character takes the hero as its first target when the stage starts;
// its second target slot stays empty. The flow operation naming target 1
// stops its flow for good at once, so the hit points never drop. Naming the
// empty target 2 fails the command, also with scope 0 (this flow): the flow
// goes on to its next commands, again and again.
TEST(FlowsAndStatuses, AFlowOperationNamingAnEmptyTargetFailsWhateverItsScope) {
  testkit::ScratchDir dir;
  const fs::path root = dir.Path();
  WriteProject(root, {});
  StageRecord st = Room(20, 10);
  st.m_nStartCaption1 = st.m_nStartCaption2 = 0;
  st.m_vecPlacedCharas.push_back(Runner(2, 1));  // id 1
  st.m_vecPlacedCharas.push_back(Runner(4, 2));  // id 2
  SaveStage(root, st, "data\\levx\\Walk.levx_001");
  const fs::path stageTrace = root / "stage-trace.txt";
  shelltest::ProcessResult r = shelltest::RunProcess(
      {kPlayer, "-C", root.string(), "--headless", "--frames", "130", "--unpaced", "data/levx/Walk.levx"},
      {e2e::RuntimeEnv(root), "MORVANE_STAGE_TRACE=" + stageTrace.string()}, 240000);
  e2e::ExpectCleanRun(root, r);
  const auto hp = LastHitPoints(stageTrace);
  ASSERT_EQ(hp.count(1), 1u);
  ASSERT_EQ(hp.count(2), 1u);
  EXPECT_EQ(hp.at(1), 1000);
  // About 120 frames of play: a round of the flow lasts a tenth (6 frames)
  // and the next round starts in the frame after it.
  EXPECT_GE(1000 - hp.at(2), 15);
  EXPECT_LE(1000 - hp.at(2), 21);
}

TEST(FlowsAndStatuses, NarrowStatusFieldsWrapThenClampAndTheClearFlagMarksTheReplay) {
  testkit::ScratchDir dir;
  const fs::path root = dir.Path();
  WriteNarrowChain(root);
  KeyPlan plan = NewGameIntoTheStage();
  shelltest::ProcessResult r = RunPlayer(root, plan.Text(), 1000);
  ASSERT_TRUE(r.exited) << e2e::Describe(r);
  EXPECT_EQ(r.exitCode, 0);
  const auto attempts = Attempts(root / "trace.txt");
  ASSERT_GE(attempts.size(), 3u) << TraceSummary(root);
  EXPECT_NE(attempts[2].setup.find("Life-3"), std::string::npos) << TraceSummary(root);

  UseProjectSettings();
  ProgressData slot;
  ASSERT_TRUE(LoadRecord(root, slot, "user_data\\story\\Story01.dat"));
  ASSERT_GT(slot.m_vecCommon.Count(), 10 + static_cast<int>(std::size(kNarrow)));
  for (std::size_t i = 0; i < std::size(kNarrow); ++i)
    EXPECT_EQ(slot.m_vecCommon.At(10 + static_cast<int>(i)), kNarrow[i].want) << kNarrow[i].what;

  // The two cleared plays' replays, read back: Life-1's clear had its flag
  // at 0, Life-2's at 1.
  std::map<std::string, int> cleared;
  for (const auto& name : ReplayFiles(root)) {
    ReplayRecord replay;
    ProgressData snapshot;
    ASSERT_TRUE(LoadReplay(root, "user_data\\rcdx\\" + name, replay, snapshot)) << name;
    for (const char* stage : {"Life-1", "Life-2"})
      if (name.find(stage) != std::string::npos) cleared[stage] = replay.m_nCleared;
  }
  ASSERT_EQ(cleared.size(), 2u) << TraceSummary(root);
  EXPECT_EQ(cleared["Life-1"], 0);
  EXPECT_EQ(cleared["Life-2"], 1);
}

// A size factor of 200 (more than the character's signed byte holds) is
// ignored: the factor still reads 1 (then HP 2).
TEST(FlowsAndStatuses, ASizeFactorTooLargeForItsByteIsIgnored) {
  testkit::ScratchDir dir;
  std::vector<Play> plays;
  plays.push_back({"size200",
                   [](TestStage& s) {
                     CharaDef& c = s.Chara(demo::kPalWalker, 8, 11, true);
                     c.m_nMaxHp = 3;
                     c.m_vecFlows.push_back(Flow(0, {SetState(5, 200), StopFlow()}));
                     c.m_vecFlows.push_back(Flow(0, {Command(1, 2), SetStatus(0, 1, 2), StopFlow()}, {StateIs(5, 5, 1)}));
                   },
                   "", 40});
  RunPlays(dir, plays, AddQuickBlink);
  EXPECT_EQ(LastHp(ReadStageTrace(plays[0].root / "trace.txt"), 1), 2);
}

// The hero's "not on the screen" condition holds once it has jumped out of a
// view held low by the stage's scroll limits (then its HP becomes 2).
TEST(FlowsAndStatuses, TheHeroNotOnTheScreenConditionHoldsOnceItLeavesTheView) {
  testkit::ScratchDir dir;
  std::vector<Play> plays;
  plays.push_back({"offscreen",
                   [](TestStage& s) {
                     // A stage of 30 rows whose view is held from row 8 down:
                     // the hero on row 11 jumps out of it.
                     s.st.m_nHeight = 30;
                     s.st.m_nScrollLimitOnTop = 1;
                     s.st.m_nScrollLimitTop = 8;
                     s.Hero().m_vecFlows.push_back(Flow(0, {SetStatus(0, 1, 2), StopFlow()}, {StateIs(6, 3, 0, 1)}));
                   },
                   "30 Z\n80\n", 120});
  RunPlays(dir, plays, AddQuickBlink);
  // The first frame the hero's cell is off the screen (its bottom above
  // the view), and the first its HP reads 2.
  const StageTrace t = ReadStageTrace(plays[0].root / "trace.txt");
  std::size_t off = 0, changed = 0;
  for (std::size_t i = 0; i < t.frames.size(); ++i) {
    if (!off && t.frames[i].heroTop + 32 <= 0) off = i;
    if (!changed && t.frames[i].heroHp == 2) changed = i;
  }
  ASSERT_GT(off, 0u) << "the hero never left the screen";
  ASSERT_GT(changed, 0u) << "the condition never held";
  // The body is a little smaller than the drawn cell: it leaves the view
  // a frame or two before the cell does.
  EXPECT_LT(t.frames[changed].heroTop, -16);
  EXPECT_LE(changed, off + 1);
}
