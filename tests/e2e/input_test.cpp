// The player's input through the whole program. A key configuration naming
// keys beyond the letters and arrows, played in a real window under Xvfb
// with real key events: the keys a configuration names register as the
// player reads the keyboard, the keypad's arrows (Num Lock off) are the
// arrow keys, and a mouse side button named by its code registers as well.
// Keys around a wait of the stage keep input device 0 aside while they
// wait: the button press that closes a message is not a press the flows'
// key conditions see afterwards, and a direction held through the waits
// keeps its run. F1 and F2 as the project and the stage allow them, through
// the replay-save question or the file dialog, never in playback.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <utility>

#include "input/input_device.h"
#include "platform/fs.h"
#include "project/project_database.h"
#include "project/system_data.h"
#include "stagedata/common_palette.h"
#include "stagedata/database_sizes.h"
#include "stagedata/stage_context.h"
#include "stagedata/stage_record.h"
#include "tests/support/player_runs.h"
#include "tests/support/room_project.h"
#include "tests/support/shell_process.h"
#include "tests/support/stage_trace.h"
#include "tests/support/testkit.h"
#include "tools/make_demo_project/demo_palette.h"
#include "tools/make_demo_project/demo_project.h"

namespace fs = std::filesystem;
using namespace roomproject;
using e2e::AddIniLines;
using e2e::FilesIn;
using e2e::FrameOrWait;
using e2e::FramesOf;
using e2e::KeyPlan;
using e2e::PatchInt;
using e2e::ReadFramesAndWaits;
using e2e::SoundsOf;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

// The demo's first stage with only its hero (column 3, on the ground), no
// start captions: button 1 jumps, button 2 shoots, the arrows walk.
bool WriteHeroStage(const fs::path& root, const char* path) {
  g_ProjectDatabase = demo::MakeDatabase();
  SetDatabaseSizes(&g_ProjectDatabase);
  CommonPalette() = demo::MakeCommonPalette();
  StageRecord st = demo::MakeStage(0);
  st.m_vecPlacedCharas.clear();
  st.m_vecPlacedItems.clear();
  st.m_nStartCaption1 = 0;
  st.m_nStartCaption2 = 0;
  CharaDef hero = CommonPalette().m_vecCharas.At(demo::kPalHero);
  hero.m_sX = 3;
  hero.m_sY = 11;
  hero.m_nHeldItem = -1;
  hero.m_byTemplateKind = 0;
  st.m_vecPlacedCharas.push_back(hero);
  const fs::path previous = platform::WorkRoot();
  platform::SetWorkRoot(root);
  WorkingStage() = st;
  const bool saved = WorkingStage().Save(path);
  platform::SetWorkRoot(previous);
  g_ProjectDatabase = ProjectDatabase();
  CommonPalette() = CommonPaletteData();
  WorkingStage().SetDefaults();
  SetDatabaseSizes(nullptr);
  return saved;
}

struct HeroFrame {
  int frame = 0, state = 0, shots = 0;
  double x = 0, y = 0;
};

std::vector<HeroFrame> ReadPlayFrames(const fs::path& path) {
  std::vector<HeroFrame> out;
  std::ifstream in(path);
  HeroFrame f;
  for (std::string line; std::getline(in, line);) {
    std::istringstream w(line);
    std::string tag, k;
    w >> tag;
    if (tag == "frame") {
      if (f.state == 2) out.push_back(f);
      f = HeroFrame{};
      w >> f.frame >> k >> f.state;
    } else if (tag == "hero") {
      w >> f.x >> f.y;
    } else if (tag == "shots") {
      w >> f.shots;
    }
  }
  if (f.state == 2) out.push_back(f);
  return out;
}

// Key slots of a key condition: the right direction and button 1.
constexpr int kRightSlot = 2, kButton1Slot = 11;
// The game wait command.
constexpr int kGameWait = 18;

// A key condition: slot pressed, held between min and max frames (any
// length when min is 0).
KeyCondition Pressed(int slot, int min = 0, int max = 0) {
  KeyCondition k;
  k.m_vecKeys.At(slot) = 1;
  k.m_byAnyHold = min == 0 ? 1 : 0;
  k.m_sMinHold = static_cast<std::int16_t>(min);
  k.m_sMaxHold = static_cast<std::int16_t>(max);
  return k;
}

// A character standing at column x that takes one of its own hit points
// each time its flow fires: once whenever the key condition starts to hold.
CharaDef Watcher(int x, const KeyCondition& keys) {
  CharaDef c;
  c.m_sGraphic = 1;
  c.m_byController = 1;
  c.m_nMaxHp = 1000;
  c.m_sX = static_cast<std::int16_t>(x);
  c.m_sY = 13;
  c.m_nHeldItem = -1;
  FlowDef f = Flow(kTrigAlways, {Cmd(kRunCode, {}, "hp = hp - 1")});
  f.m_vecKeyConditions.push_back(keys);
  c.m_vecFlows.push_back(f);
  return c;
}

// The frames right must have been held for the watcher of a long hold.
constexpr int kLongHold = 60;

// The hero's one flow: half a second in, a message that waits for button 1,
// then a game wait of half a second. Watchers (ids in placement order):
// 1 button 1 pressed; 2 right held for exactly 1 frame (the start of a
// hold); 3 right held for exactly kLongHold frames.
StageRecord WaitStage() {
  StageRecord st = Room(20, 10);
  st.m_nStartCaption1 = st.m_nStartCaption2 = 0;
  std::vector<std::int32_t> message(21, 0);
  message[1] = 160;
  message[2] = 200;
  message[6] = 0;  // until a key
  message[8] = 1;  // the game waits for it
  HeroOf(st).m_vecFlows.push_back(Flow(kTrigAlways, {Cmd(kWait, {}, "", 5), Cmd(kMessage, message, "HELLO"),
                                                     Cmd(kGameWait, {5}), EndThisFlow()}));
  st.m_vecPlacedCharas.push_back(Watcher(2, Pressed(kButton1Slot)));
  st.m_vecPlacedCharas.push_back(Watcher(3, Pressed(kRightSlot, 1, 1)));
  st.m_vecPlacedCharas.push_back(Watcher(4, Pressed(kRightSlot, kLongHold, kLongHold)));
  return st;
}
constexpr int kPressWatcher = 1, kHoldStartWatcher = 2, kLongHoldWatcher = 3;

// The play frames in which a watcher's flow fired (its hit points dropped),
// and for each the number of frames of waits of each kind before it.
struct Firing {
  int frame;
  int messageFrames, gameWaitFrames;
};
std::vector<Firing> FiringsOf(const std::vector<FrameOrWait>& trace, int id) {
  std::vector<Firing> out;
  int last = 1000, message = 0, gameWait = 0;
  for (const FrameOrWait& f : trace) {
    if (f.waitKind == 1) ++message;
    if (f.waitKind == 0) ++gameWait;
    auto it = f.hp.find(id);
    if (f.waitKind >= 0 || it == f.hp.end()) continue;
    for (; last > it->second; --last) out.push_back({f.frame, message, gameWait});
  }
  return out;
}

// The key script: a tap of button 1 (Z) early in play; right held from
// before the message until long after the game wait; the message closed by
// a press of button 1 that is held on past both waits; a fresh tap of
// button 1 afterwards. Play frame n runs in the run's frame 10 + n; the
// message opens in play frame 31 and takes keys 20 frames later.
constexpr const char* kKeys =
    "20 Z\n"
    "25\n"
    "30 RIGHT\n"
    "80 RIGHT Z\n"
    "130 RIGHT\n"
    "160 RIGHT Z\n"
    "165 RIGHT\n"
    "220\n";

const char* const kStage = "data/levx/Stage01.levx";
const char* const kStageFile = "data/levx/Stage01.levx_001";

// A stage file starts with its version and the settings count; the stage's
// replay permission is the 32nd numeric setting, after 30 ints and a double.
constexpr std::size_t kReplayPermissionOffset = 8 + 30 * 4 + 8;

// F1 held from frame 120 for 130 frames of a test play of stage 1.
const char* const kHoldF1 = "1\n120 F1\n250\n";
constexpr int kHoldFrames = 300;

}  // namespace

// Button 1 on the comma key and button 2 on Caps Lock: comma held makes the
// hero jump, Caps Lock held makes it shoot. The right arrow stays on its
// code: keypad 6 with Num Lock off (the keypad's right arrow) walks right.
// Left is on the mouse's first side button (X button 8): held over the
// window, it walks the hero back left.
TEST(Input, XvfbPunctuationCapsLockKeypadArrowsAndSideButtonRegister) {
  if (!shelltest::ProgramExists("Xvfb") || !shelltest::ProgramExists("xdotool")) {
    GTEST_SKIP() << "Xvfb or xdotool is not installed";
  }
  testkit::ScratchDir dir;
  const fs::path root = dir / "game";
  e2e::CopyDemo(root);
  ASSERT_TRUE(WriteHeroStage(root, "data\\levx\\keys.levx_001"));
  KeyConfig config;
  SetDefaultKeyAssignment(config);
  config.entries[4].code = 0xBC;  // button 1: comma
  config.entries[5].code = 0x14;  // button 2: Caps Lock
  config.entries[0].code = 0x05;  // left: the mouse's first side button
  config.inUse = 1;
  testkit::WriteFile(root / "user_data/KeyConfig.dat", config.Encode());

  // Each key is held for 60 frames of play, then let go for 40 (what a
  // second of play gives on a quiet machine, however slow a busy one plays
  // them); the play must have begun first.
  const std::string driver =
      "#!/bin/sh\n" + shelltest::DriverWaits() +
      "root=\"$2\"\n"
      "\"$1\" -C \"$root\" --assume-active data/levx/keys.levx &\n"
      "pid=$!\n"
      "wid=$(xdotool search --sync --onlyvisible --pid $pid | head -n 1)\n"
      "xdotool mousemove --window $wid 40 40\n"
      "wait_line \"$root/trace.txt\" ' state 2 '\n"
      "frames() { wait_more \"$root/trace.txt\" '^frame ' $1; }\n"
      "frames 30\n"
      "hold() { xdotool keydown $1; frames 60; xdotool keyup $1; frames 40; }\n"
      "hold comma\n"
      "hold Caps_Lock\n"
      "hold KP_Right\n"
      "xdotool mousedown 8; frames 60; xdotool mouseup 8; frames 40\n"
      "xdotool key Escape\n"
      "wait $pid\n";
  testkit::WriteText(root / "drive.sh", driver);
  fs::permissions(root / "drive.sh", fs::perms::owner_all);
  shelltest::XvfbServer x("1024x768x24");
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  const std::vector<std::string> env =
      x.WindowEnv({e2e::RuntimeEnv(root), "MORVANE_STAGE_TRACE=" + (root / "trace.txt").string(),
                   std::string("TSAN_OPTIONS=suppressions=") + MORVANE_TSAN_SUPP});
  const shelltest::ProcessResult r =
      shelltest::RunProcess({(root / "drive.sh").string(), kPlayer, root.string()}, env, 120000);
  ASSERT_TRUE(r.exited) << "the player did not end";
  EXPECT_EQ(r.exitCode, 0);
  for (const auto& l : e2e::ErrorLines(e2e::ReportLinesOf(root))) ADD_FAILURE() << l;

  const std::vector<HeroFrame> t = ReadPlayFrames(root / "trace.txt");
  ASSERT_GT(t.size(), 60u) << "the stage was not played";
  const HeroFrame& first = t.front();
  double top = first.y, right = first.x;
  for (const HeroFrame& f : t) {
    top = std::min(top, f.y);
    right = std::max(right, f.x);
  }
  EXPECT_LT(top, first.y - 16) << "comma (button 1) never made the hero jump";
  EXPECT_GT(t.back().shots, 0) << "Caps Lock (button 2) never made the hero shoot";
  EXPECT_GT(right, first.x + 16) << "keypad 6 without Num Lock never walked the hero right";
  EXPECT_LT(t.back().x, right - 16) << "the mouse's side button (left) never walked the hero back";
}

// Keys pressed and held during a message wait do not show in the flows' key
// conditions after it: the press that closes the message is no press for a
// flow, while a press before the wait and a fresh one after it are. A
// direction held through the message and the game wait keeps its run: it
// starts once, and its length counts the frames of play only (the hold of
// kLongHold frames is reached kLongHold - 1 play frames after its start,
// the waits' frames in between not counted).
TEST(Input, KeysOfAWaitStayOutOfTheFlowsKeyConditions) {
  testkit::ScratchDir dir;
  const fs::path root = dir.Path();
  WriteProject(root, {});
  SaveStage(root, WaitStage(), "data\\levx\\Wait.levx_001");
  const fs::path stageTrace = root / "stage-trace.txt";
  testkit::WriteText(root / "keys.txt", kKeys);
  shelltest::ProcessResult r = shelltest::RunProcess(
      {kPlayer, "-C", root.string(), "--headless", "--frames", "260", "--unpaced", "--keys",
       (root / "keys.txt").string(), "data/levx/Wait.levx"},
      {e2e::RuntimeEnv(root), "MORVANE_STAGE_TRACE=" + stageTrace.string()}, 240000);
  e2e::ExpectCleanRun(root, r);
  const auto trace = ReadFramesAndWaits(stageTrace);
  const auto press = FiringsOf(trace, kPressWatcher);
  const auto start = FiringsOf(trace, kHoldStartWatcher);
  const auto hold = FiringsOf(trace, kLongHoldWatcher);
  auto show = [&] {
    std::ostringstream s;
    for (const auto& [what, list] : {std::pair{"press", &press}, {"hold start", &start}, {"long hold", &hold}}) {
      s << what << ":";
      for (const Firing& f : *list) s << " frame " << f.frame << " (" << f.messageFrames << "/" << f.gameWaitFrames << ")";
      s << "\n";
    }
    return s.str();
  };
  SCOPED_TRACE(show());

  // Both waits ran: the message until the key, the game wait its 30 frames.
  int messageFrames = 0, gameWaitFrames = 0;
  for (const FrameOrWait& f : trace) {
    messageFrames += f.waitKind == 1;
    gameWaitFrames += f.waitKind == 0;
  }
  ASSERT_GT(messageFrames, 20);
  ASSERT_LT(messageFrames, 100);
  ASSERT_GE(gameWaitFrames, 30);
  ASSERT_LE(gameWaitFrames, 31);

  // Button 1: the tap before the message and the tap after the waits; the
  // press that closed the message, held on after it, never.
  ASSERT_EQ(press.size(), 2u);
  EXPECT_EQ(press[0].messageFrames, 0);
  EXPECT_EQ(press[1].messageFrames, messageFrames);
  EXPECT_EQ(press[1].gameWaitFrames, gameWaitFrames);

  // Right: one run from before the message to after the game wait.
  ASSERT_EQ(start.size(), 1u);
  EXPECT_EQ(start[0].messageFrames, 0);
  ASSERT_EQ(hold.size(), 1u);
  EXPECT_EQ(hold[0].gameWaitFrames, gameWaitFrames);
  EXPECT_EQ(hold[0].frame - start[0].frame, kLongHold - 1);
}

// F1 while a project forbids it: no replay is written. With the project's
// switch off nothing at all happens; with F1/F2 on but the stage's own
// permission off the key is refused with the buzzer (system sound 3), once
// per 60 frames while it is held.
TEST(Input, AForbiddenF1WritesNothing) {
  testkit::ScratchDir dir;
  const fs::path off = dir / "switch_off", refused = dir / "stage_forbids";
  e2e::CopyDemo(off);
  e2e::CopyDemo(refused);
  e2e::ChangeDemoSystemData(off, [](SystemData& sys) { sys.m_bReplayKeySave = 0; });
  AddIniLines(refused, "Replay_On=1\n");  // recording and F1/F2 on, the file dialogs off
  PatchInt(refused / kStageFile, kReplayPermissionOffset, 1, 0);
  const auto results = e2e::RunAll({e2e::DemoRun(off, kHoldF1, kHoldFrames, "", {kStage}),
                                    e2e::DemoRun(refused, kHoldF1, kHoldFrames, "", {kStage})},
                                      2);
  e2e::ExpectCleanScriptedRun(off, results[0]);
  e2e::ExpectCleanScriptedRun(refused, results[1]);
  for (const fs::path& root : {off, refused}) EXPECT_TRUE(FilesIn(root / "user_data/rcdx").empty()) << root;
  EXPECT_TRUE(SoundsOf(off / "sounds.txt", 100, kHoldFrames, {1, 3}).empty());
  const auto buzz = SoundsOf(refused / "sounds.txt", 100, kHoldFrames, {1, 3});
  EXPECT_EQ(FramesOf(buzz, 3), (std::vector<long long>{120, 180, 240}));
  EXPECT_TRUE(FramesOf(buzz, 1).empty());
}

// F1 where the project allows it and uses no file dialogs: each press asks
// the replay-save question, also a second press within 60 frames of a save
// (only a refusal waits); its answers save the play as cleared, as not
// cleared, or not at all. A project that uses the file dialogs asks for the
// name in the file dialog instead.
TEST(Input, AnAllowedF1AsksAtEachPress) {
  testkit::ScratchDir dir;
  const fs::path question = dir / "question", fileDialog = dir / "file_dialog";
  e2e::CopyDemo(question);
  e2e::CopyDemo(fileDialog);
  AddIniLines(question, "Replay_On=2\n");  // F1/F2 on, replays allowed in every stage
  e2e::ChangeDemoSystemData(fileDialog, [](SystemData& sys) {
    sys.m_bReplayKeySave = 1;
    sys.m_bUseFileDialogs = 1;
  });
  const auto results = e2e::RunAll(
      {e2e::DemoRun(question, "1\n120 F1\n121\n150 F1\n151\n240 F1\n241\n", kHoldFrames,
                 "105 click 1011\n105 click 1002\n105 click 1001\n", {kStage}),
       e2e::DemoRun(fileDialog, "1\n120 F1\n121\n", kHoldFrames, "1537 choose mine\n", {kStage})},
      2);
  e2e::ExpectCleanScriptedRun(question, results[0]);
  e2e::ExpectCleanScriptedRun(fileDialog, results[1]);

  const auto asked = SoundsOf(question / "sounds.txt", 100, kHoldFrames, {1, 3});
  EXPECT_EQ(FramesOf(asked, 1), (std::vector<long long>{120, 150, 240}));
  EXPECT_TRUE(FramesOf(asked, 3).empty());
  const auto saved = FilesIn(question / "user_data/rcdx");
  ASSERT_EQ(saved.size(), 2u);
  int cleared = 0;
  for (const std::string& name : saved) {
    EXPECT_NE(name.find("_Stage01"), std::string::npos) << name;
    EXPECT_EQ(name.substr(name.size() - 9), ".rcdx_992") << name;
    if (name.find("_CLEAR_") != std::string::npos) ++cleared;
    EXPECT_TRUE(platform::IsReadOnly(question / "user_data/rcdx" / name)) << name;
  }
  EXPECT_EQ(cleared, 1);
  EXPECT_EQ(FilesIn(fileDialog / "user_data/rcdx"), std::vector<std::string>{"mine.rcdx_992"});
  EXPECT_EQ(FramesOf(SoundsOf(fileDialog / "sounds.txt", 100, kHoldFrames, {1}), 1), std::vector<long long>{120});
}

// In replay playback F1 saves nothing, even where the project allows it:
// a replay saved by F1 is played back from the replay list with F1 held.
TEST(Input, F1SavesNothingDuringPlayback) {
  testkit::ScratchDir dir;
  const fs::path record = dir / "record", playback = dir / "playback";
  e2e::CopyDemo(record);
  e2e::CopyDemo(playback);
  AddIniLines(record, "Replay_On=2\n");
  AddIniLines(playback, "Replay_On=2\n");
  const auto first = e2e::RunAll({e2e::DemoRun(record, "1\n120 F1\n121\n", 200, "105 click 1002\n", {kStage})}, 1);
  e2e::ExpectCleanScriptedRun(record, first[0]);
  const auto saved = FilesIn(record / "user_data/rcdx");
  ASSERT_EQ(saved.size(), 1u);
  fs::create_directories(playback / "user_data/rcdx");
  fs::copy_file(record / "user_data/rcdx" / saved[0], playback / "user_data/rcdx" / saved[0]);

  // Title, the replay row, the list; the replay starts at frame 215 and
  // shows its captions until about frame 390; it played 110 frames.
  KeyPlan plan;
  plan.At(60);
  for (int i = 0; i < 4; ++i) plan.Press("DOWN");
  plan.Press("Z").At(200).Press("Z");
  const std::string keys = plan.Text() + "400 F1\n470\n";
  const auto second = e2e::RunAll({e2e::DemoRun(playback, keys, 520)}, 1);
  e2e::ExpectCleanScriptedRun(playback, second[0]);
  EXPECT_EQ(FilesIn(playback / "user_data/rcdx"), saved);
  EXPECT_TRUE(SoundsOf(playback / "sounds.txt", 400, 520, {1, 3}).empty());
}
