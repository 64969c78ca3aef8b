// Keys around a wait of the stage, seen through the whole program: a flow's
// message that waits for the player's key, and a game wait, keep input
// device 0 aside while they wait. The button press that closes a message
// is not a press the flows' key conditions see afterwards, and a direction
// held through the waits keeps the run it had before them: the waits'
// frames do not count as holding it and do not start it anew. In replay
// playback a key-waited message also ends by itself after the time of the
// auto-progress setting.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <utility>

#include "tests/support/player_runs.h"
#include "tests/support/shell_process.h"
#include "tests/support/room_project.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using namespace roomproject;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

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

// The stage trace (MORVANE_STAGE_TRACE) read as a sequence of frames: a
// frame of play or of a wait, with the characters' hit points after it.
struct TraceFrame {
  int frame = 0;     // the stage's play frame counter
  int wait = -1;     // the kind of wait of a wait's frame, -1 for a play frame
  std::map<int, int> hp;
};
std::vector<TraceFrame> ReadStageTrace(const fs::path& path) {
  std::vector<TraceFrame> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "frame") {
      TraceFrame f;
      words >> f.frame;
      out.push_back(f);
    } else if (kind == "wait") {
      std::string k;
      TraceFrame f;
      words >> k >> f.wait;  // "wait kind K ..."
      out.push_back(f);
    } else if (kind == "chara" && !out.empty()) {
      int id = 0;
      words >> id;
      for (std::string w; words >> w;)
        if (w == "hp") words >> out.back().hp[id];
    }
  }
  return out;
}

// The play frames in which a watcher's flow fired (its hit points dropped),
// and for each the number of frames of waits of each kind before it.
struct Firing {
  int frame;
  int messageFrames, gameWaitFrames;
};
std::vector<Firing> FiringsOf(const std::vector<TraceFrame>& trace, int id) {
  std::vector<Firing> out;
  int last = 1000, message = 0, gameWait = 0;
  for (const TraceFrame& f : trace) {
    if (f.wait == 1) ++message;
    if (f.wait == 0) ++gameWait;
    auto it = f.hp.find(id);
    if (f.wait >= 0 || it == f.hp.end()) continue;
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

// Keys pressed and held during a message wait do not show in the flows' key
// conditions after it: the press that closes the message is no press for a
// flow, while a press before the wait and a fresh one after it are. A
// direction held through the message and the game wait keeps its run: it
// starts once, and its length counts the frames of play only (the hold of
// kLongHold frames is reached kLongHold - 1 play frames after its start,
// the waits' frames in between not counted).
TEST(MessageWaitKeys, KeysOfAWaitStayOutOfTheFlowsKeyConditions) {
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
  const auto trace = ReadStageTrace(stageTrace);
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
  for (const TraceFrame& f : trace) {
    messageFrames += f.wait == 1;
    gameWaitFrames += f.wait == 0;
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

}  // namespace
