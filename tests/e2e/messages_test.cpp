// Messages and their waits through the whole program, headless on small
// projects written here, with the stage trace (MORVANE_STAGE_TRACE) and
// dumped frames drawn with the box glyphs: a message replaced by its id
// shows the replacing command's character variables; a refreshed message
// keeps its choices, and only a message that waits for a key has them; a
// choice opens on its default row; a message wait is traced for its own
// frames only; in replay playback a key-waited message ends by itself after
// the auto-progress time.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>

#include "tests/support/demo_stage_plays.h"
#include "tests/support/player_runs.h"
#include "tests/support/room_project.h"
#include "tests/support/shell_process.h"
#include "tests/support/stage_trace.h"
#include "tests/support/story_project.h"
#include "tests/support/testkit.h"
#include "tools/make_demo_project/demo_palette.h"

namespace fs = std::filesystem;
using namespace demostage;
using namespace roomproject;
using e2e::FirstReplay;
using e2e::FrameOrWait;
using e2e::LinesOf;
using e2e::NewGameIntoTheStage;
using e2e::ReadFramesAndWaits;
using e2e::ReadStageTrace;
using e2e::StageFileRun;
using e2e::TraceFrame;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

// The parameters of a message command (the rest 0): position mode 0 fixed
// on the screen, shown until removed (display mode 1), not waiting.
std::vector<std::int32_t> MessageParams() {
  std::vector<std::int32_t> p(21, 0);
  p[6] = 1;
  p[10] = 1;
  return p;
}
constexpr int kDisplayMode = 6, kDisplayTime = 7, kWaitFor = 8, kVarCodes = 9, kRefresh = 11, kIdentified = 12,
              kMessageId = 13, kRefreshInterval = 16, kPositionMode = 0, kPositionX = 1, kPositionY = 2,
              kChoices = 19;

// A message of id 7.
FlowCommand IdMessage(const std::string& text, bool codes) {
  std::vector<std::int32_t> p = MessageParams();
  p[kVarCodes] = codes ? 1 : 0;
  p[kIdentified] = 1;
  p[kMessageId] = 7;
  return Cmd(kMessage, p, text);
}

// The hero shows a message at block (1, 1) that stays on its own (display
// mode 1, or 2 for 100 s) with the text "#R1A #R2B", and then a message
// that waits for a key with the choices "#C1 #R1A #R2B" in the middle of
// the screen, refreshed every frame or not.
StageRecord ChoiceStage(int firstMode, bool firstChoices, bool refresh) {
  StageRecord st = Room(20, 3);
  st.m_nStartCaption1 = st.m_nStartCaption2 = 0;
  std::vector<std::int32_t> first = MessageParams();
  first[kPositionMode] = 7;
  first[kPositionX] = first[kPositionY] = 1;
  first[kDisplayMode] = firstMode;
  first[kDisplayTime] = 1000;
  first[kChoices] = firstChoices ? 1 : 0;
  std::vector<std::int32_t> asking = MessageParams();
  asking[kDisplayMode] = 0;
  asking[kWaitFor] = 1;
  asking[kVarCodes] = 1;
  asking[kRefresh] = refresh ? 1 : 0;
  asking[kRefreshInterval] = 1;
  asking[kChoices] = 1;
  HeroOf(st).m_vecFlows.push_back(Flow(
      kTrigAlways, {Cmd(kMessage, first, "#R1A #R2B"), Cmd(kMessage, asking, "#C1 #R1A #R2B"), EndThisFlow()}));
  return st;
}

shelltest::ProcessResult RunGame(const fs::path& root, const std::string& keys, int frames) {
  testkit::WriteText(root / "keys.txt", keys);
  return shelltest::RunProcess({kPlayer, "-C", root.string(), "--headless", "--frames", std::to_string(frames),
                                "--unpaced", "--keys", (root / "keys.txt").string()},
                               {e2e::RuntimeEnv(root), "MORVANE_STAGE_TRACE=" + (root / "stage-trace.txt").string()},
                               240000);
}

// Frames of the first message wait of a run's stage trace (drawn frames).
int FirstMessageWaitFrames(const fs::path& stageTrace) {
  int n = 0;
  bool seen = false;
  for (const FrameOrWait& f : ReadFramesAndWaits(stageTrace)) {
    if (f.waitKind == 1) {
      ++n;
      seen = true;
    } else if (seen) {
      break;
    }
  }
  return n;
}

// A story stage at `fps` frames a second: half a second in, a message that
// waits for button 1, then the hero's HP drops to 0 (a miss, which saves
// the play as a replay). Recorded with the message closed by a key.
void RecordMessageReplay(const fs::path& root, int fps) {
  WriteProject(root, {{1, "Msg.levx"}});
  StageRecord st = Room(20, 5);
  st.m_nStartCaption1 = st.m_nStartCaption2 = 0;
  st.m_nFps = fps;
  std::vector<std::int32_t> message(21, 0);
  message[1] = 160;
  message[2] = 200;
  message[8] = 1;  // the game waits until a key
  HeroOf(st).m_vecFlows.push_back(Flow(
      kTrigAlways, {Cmd(kWait, {}, "", 5), Cmd(kMessage, message, "HELLO"), Cmd(kRunCode, {}, "hp = 0"), EndThisFlow()}));
  SaveStage(root, st, "data\\levx\\Msg.levx_001");
  e2e::KeyPlan plan = NewGameIntoTheStage();
  plan.At(600).Press("Z", 100);
  shelltest::ProcessResult r = RunGame(root, plan.Text(), plan.Frame());
  ASSERT_TRUE(r.exited) << e2e::Describe(r);
  ASSERT_TRUE(fs::exists(root / "user_data/rcdx")) << "no replay was saved";
}

}  // namespace

// A character whose variable 1 holds 111 shows message 7 with "#V1" (and,
// in the "removed" runs, is then defeated and taken out of the stage); a
// second later the hero, whose variable 1 holds 222, shows message 7 with
// "#V1" too, of the same size, so the window is re-initialised in place.
// The hero's own value is drawn: the frame is the one of a run whose hero
// shows the plain text "222" instead. Under a memory checker the removed
// character's variables are never read.
TEST(Messages, AMessageReplacedByItsIdReadsTheReplacingCharacter) {
  struct Variant {
    const char* name;
    bool removed, codes;
  };
  const Variant variants[] = {{"kept", false, true}, {"kept-plain", false, false}, {"removed", true, true},
                              {"removed-plain", true, false}};
  testkit::ScratchDir dir;
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
  for (const Variant& v : variants) {
    roots.push_back(dir.Path() / v.name);
    const fs::path& root = roots.back();
    WriteProject(root, {});
    StageRecord st = Room(20, 3);
    st.m_nStartCaption1 = st.m_nStartCaption2 = 0;
    HeroOf(st).m_vecFlows.push_back(Flow(kTrigAlways, {Cmd(kRunCode, {}, "v1 = 222"), Cmd(kWait, {}, "", 10),
                                                       IdMessage(v.codes ? "#V1" : "222", v.codes), EndThisFlow()}));
    std::vector<FlowCommand> first = {Cmd(kRunCode, {}, "v1 = 111"), IdMessage("#V1", true)};
    if (v.removed) first.push_back(Cmd(kRunCode, {}, "hp = 0"));
    st.m_vecPlacedCharas.push_back(Stander(12, first));
    SaveStage(root, st, "data\\levx\\Id.levx_001");
    runs.push_back(StageFileRun(root, "data/levx/Id.levx", 150));
  }
  const auto results = e2e::RunAll(runs, 4);
  std::vector<e2e::Frame> shown(std::size(variants));
  for (std::size_t i = 0; i < roots.size(); ++i) {
    SCOPED_TRACE(variants[i].name);
    e2e::ExpectCleanRun(roots[i], results[i]);
    ASSERT_TRUE(e2e::LoadFrame(roots[i] / "frame.bmp", shown[i]));
    const auto trace = ReadFramesAndWaits(roots[i] / "stage-trace.txt");
    ASSERT_GT(trace.size(), 120u);
    // One text window to the end; the first character gone when removed.
    EXPECT_EQ(trace.back().messages.size(), 1u);
    EXPECT_EQ(trace.back().at.count(1), variants[i].removed ? 0u : 1u);
  }
  EXPECT_TRUE(shown[0].pixels == shown[1].pixels) << "the first character's variable is shown";
  EXPECT_TRUE(shown[2].pixels == shown[3].pixels) << "the removed character's variable is shown";
  EXPECT_FALSE(shown[0].pixels == shown[2].pixels) << "the removed character is still drawn";
}

// Every variant draws the frames of the one whose asking message is not
// refreshed and whose first message has no choices: the refresh keeps the
// choices (no "#R1A" drawn, the window's width that of "0  A  B", the
// cursor on the first item's space), and a message in display mode 1 or 2
// has no choices, so no cursor of the asking message's wait.
TEST(Messages, ChoicesStayWithARefreshAndOnlyInTheWaitingDisplayMode) {
  struct Variant {
    const char* name;
    int firstMode;
    bool firstChoices, refresh;
  };
  const Variant variants[] = {{"plain", 1, false, false},
                              {"refreshed", 1, false, true},
                              {"mode-1-choices", 1, true, false},
                              {"mode-2-choices", 2, true, false}};
  testkit::ScratchDir dir;
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
  for (const Variant& v : variants) {
    roots.push_back(dir.Path() / v.name);
    const fs::path& root = roots.back();
    WriteProject(root, {});
    // A cursor cell that shows.
    storyproject::WriteFlatPicture(root / "bmp" / "Accessory.bmp", 128, 64, 200);
    SaveStage(root, ChoiceStage(v.firstMode, v.firstChoices, v.refresh), "data\\levx\\Ask.levx_001");
    runs.push_back(StageFileRun(root, "data/levx/Ask.levx", 90));
  }
  const auto results = e2e::RunAll(runs, 4);
  std::vector<e2e::Frame> shown(std::size(variants));
  for (std::size_t i = 0; i < roots.size(); ++i) {
    SCOPED_TRACE(variants[i].name);
    e2e::ExpectCleanRun(roots[i], results[i]);
    ASSERT_TRUE(e2e::LoadFrame(roots[i] / "frame.bmp", shown[i]));
    // The asking message's window, centred: 7 columns of 16 pixels and 2.
    const auto trace = ReadFramesAndWaits(roots[i] / "stage-trace.txt");
    std::vector<int> lefts;
    for (const FrameOrWait& f : trace) {
      if (!f.wait) continue;
      ASSERT_EQ(f.messages.size(), 2u);
      lefts.push_back(f.messages[1][1]);
    }
    EXPECT_GT(lefts.size(), 50u);
    EXPECT_EQ(std::count(lefts.begin(), lefts.end(), 320 - 114 / 2), static_cast<long>(lefts.size()))
        << "the asking window's left on the first wait frame: " << (lefts.empty() ? 0 : lefts[0]);
    if (i > 0) {
      EXPECT_TRUE(shown[i].pixels == shown[0].pixels) << "the frame differs from the plain one";
    }
  }
}

// A message with choices opens on its default row: the first without a
// default, the row marked as the default, or the row a flow variable or a
// character variable names.
TEST(Messages, AChoiceOpensOnItsDefaultRow) {
  testkit::ScratchDir dir;
  std::vector<Play> plays;
  // Message choices: no default, the second item the default, the second
  // item chosen by flow variable A (2).
  auto choice = [](const char* text, int flowA, int var1) {
    return [=](TestStage& s) {
      CharaDef& g = s.Chara(demo::kPalGuide, 6, 11);
      g.m_vecFlows.clear();
      std::vector<std::int32_t> p(21, 0);
      p[8] = 1;   // wait
      p[9] = 1;   // variable codes
      p[14] = 1;  // window frame
      p[19] = 1;  // choices
      FlowCommand message = Command(19, 0, p);
      message.m_strCode = text;
      g.m_vecFlows.push_back(Flow(0, {SetOwnStatus(0, flowA, true), SetOwnStatus(0, var1), Command(1, 10), message}));
    };
  };
  plays.push_back({"choice-none", choice("#R1 A\n#R2 B\n#R3 C", 0, 0), "", 150});
  plays.push_back({"choice-default", choice("#R1 A\n#R2_D B\n#R3 C", 0, 0), "", 150});
  plays.push_back({"choice-flow", choice("#R1 A\n#R2_F1 B\n#R3 C", 2, 0), "", 150});
  // The third item chosen by character variable 1 (3).
  plays.push_back({"choice-chara",
                   [](TestStage& s) {
                     CharaDef& g = s.Chara(demo::kPalGuide, 6, 11);
                     g.m_vecFlows.clear();
                     std::vector<std::int32_t> p(21, 0);
                     p[8] = 1;
                     p[9] = 1;
                     p[14] = 1;
                     p[19] = 1;
                     FlowCommand message = Command(19, 0, p);
                     message.m_strCode = "#R1 A\n#R2 B\n#R3_V1 C";
                     FlowCommand setVar = SetOwnStatus(0, 3);
                     setVar.m_vecParams.At(2) = 1;  // variable 1
                     g.m_vecFlows.push_back(Flow(0, {setVar, Command(1, 10), message}));
                   },
                   "", 150});
  RunPlays(dir, plays);
  std::map<std::string, std::vector<TraceFrame>> trace;
  for (const Play& p : plays) trace[p.name] = ReadStageTrace(p.root / "trace.txt").frames;
  struct Expect {
    const char* name;
    int row;
  };
  for (const Expect e : {Expect{"choice-none", 0}, Expect{"choice-default", 1}, Expect{"choice-flow", 1},
                         Expect{"choice-chara", 2}}) {
    std::vector<int> chosen;
    for (const TraceFrame& f : trace[e.name]) chosen.insert(chosen.end(), f.waitChosen.begin(), f.waitChosen.end());
    ASSERT_FALSE(chosen.empty()) << e.name << ": no wait with choices";
    EXPECT_EQ(chosen.front(), e.row) << e.name;
  }
}

// A test play of Stage01 cleared by its key script, the clear left with
// button 1: the stage starts again. Its guide's message, opened by the walk
// and ended by a fresh press of button 1, is a wait of as many frames as lie
// between the sound that opens it and the sound that ends it; the stage's
// new start adds no frame of that wait afterwards.
TEST(Messages, AMessageWaitIsTracedForItsOwnFramesOnly) {
  testkit::ScratchDir dir;
  const fs::path root = dir / "game";
  e2e::CopyDemo(root);
  const e2e::StagePlay& play = *e2e::FindStagePlay("data/levx/Stage01.levx");
  const int end = e2e::StageClearEnd(play);
  const std::string keys =
      e2e::StageClearKeys(play, 0) + std::to_string(end) + " Z\n" + std::to_string(end + 1) + "\n";
  e2e::Run run = e2e::AnsweredRun(root, keys, end + 120, "no");
  run.args.push_back("data/levx/Stage01.levx");
  const auto results = e2e::RunAll({run}, 1);
  e2e::ExpectCleanRun(root, results[0]);
  std::vector<std::string> setups;
  for (const auto& l : LinesOf(root / "trace.txt"))
    if (l.rfind("setup ", 0) == 0) setups.push_back(l);
  ASSERT_EQ(setups.size(), 2u) << "the stage did not start again";
  long long opened = -1, ended = -1;
  {
    std::ifstream in(root / "sounds.txt");
    long long frame = 0;
    int sound = 0;
    while (in >> frame >> sound) {
      if (sound == 12 && opened < 0) opened = frame;
      if (sound == 13 && ended < 0) ended = frame;
    }
  }
  ASSERT_GT(opened, 0);
  ASSERT_GT(ended, opened);
  int waitFrames = 0;
  for (const auto& l : LinesOf(root / "stage.txt")) waitFrames += l.rfind("wait ", 0) == 0 ? 1 : 0;
  EXPECT_EQ(waitFrames, ended - opened);
}

// In replay playback a key-waited message also ends by itself once the
// frames waited (after its input lock of 20 frames) reach frame rate x t:
// t = 0.1 s for the auto-progress setting 0, the whole part of value x
// 0.5 s otherwise (1 ends it at once); 21 waits for nothing but a key.
// The frame that ends the wait is not drawn.
TEST(Messages, AReplaysMessageAdvancesAfterTheAutoProgressTime) {
  struct Case {
    int fps, progress, drawnFrames;
  };
  const Case cases[] = {
      {60, 0, 20 + 6 - 1},   // 6 frames
      {60, 1, 20},           // at once
      {60, 4, 20 + 120 - 1}, // 2 s
      {55, 0, 20 + 6 - 1},   // 5.5 frames: the sixth reaches it
      {55, 5, 20 + 110 - 1}, // 2 s
  };
  testkit::ScratchDir dir;
  std::map<int, fs::path> roots;
  for (int fps : {60, 55}) {
    roots[fps] = dir.Path() / std::to_string(fps);
    RecordMessageReplay(roots[fps], fps);
  }
  auto playBack = [&](const fs::path& root, int progress, const std::string& keys) {
    testkit::WriteText(root / "System.ini",
                       "Replay_AutomaticMessageProgress=" + std::to_string(progress) + "\n" + kWindowIni);
    shelltest::ProcessResult r = RunGame(root, keys, 700);
    EXPECT_TRUE(r.exited) << e2e::Describe(r);
    return FirstMessageWaitFrames(root / "stage-trace.txt");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fps << " fps, auto progress " << c.progress);
    EXPECT_EQ(playBack(roots[c.fps], c.progress, FirstReplay().Text()), c.drawnFrames);
  }
  // 21: the wait goes on until a key of the player watching (frame 600 of
  // the run), long after the 2 s of value 4.
  e2e::KeyPlan watcher = FirstReplay();
  watcher.At(600).Press("Z");
  const int untilKey = playBack(roots[60], 21, watcher.Text());
  EXPECT_GT(untilKey, 20 + 120 + 100);
  EXPECT_LT(untilKey, 600);
}
