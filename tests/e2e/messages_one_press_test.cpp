// Waiting messages in a row through the whole program, headless on a small
// stage written here (the stage trace's wait frames and system sounds): a
// press closes one message, however long the confirm button is held, at
// the default game speed (the next message starts within the same frame of
// play) and at the slowest.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/player_runs.h"
#include "tests/support/room_project.h"
#include "tests/support/stage_trace.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using namespace roomproject;

namespace {

// A message that holds the game until button 1 (display mode 0).
FlowCommand WaitingMessage(const std::string& text) {
  std::vector<std::int32_t> p(21, 0);
  p[8] = 1;
  return Cmd(kMessage, p, text);
}

}  // namespace

// Half a second in, the hero's flow shows message A and then message B,
// both waiting for button 1. Z goes down at frame 90, long after
// A's input lock, and is held `hold` frames; a tap at frame 150 follows.
// A closes at the first press; B stays on screen until the tap (about 60
// wait frames show it), and each closes with system sound 13.
TEST(Messages, OnePressClosesOneWaitingMessage) {
  struct Case {
    const char* name;
    int gameSpeed, hold;
  };
  const Case cases[] = {
      {"speed 10 held", 10, 6}, {"speed 10 tapped", 10, 1}, {"speed 1 held", 1, 6}, {"speed 1 tapped", 1, 1}};
  std::vector<e2e::Row> rows;
  for (const Case& c : cases) {
    rows.push_back(
        {c.name,
         [&c](const fs::path& root) {
           WriteProject(root, {});
           StageRecord st = QuietRoom(20, 3);
           st.m_nGameSpeed = c.gameSpeed;
           HeroOf(st).m_vecFlows.push_back(Flow(
               kTrigAlways, {Cmd(kWait, {}, "", 5), WaitingMessage("A"), WaitingMessage("B"), EndThisFlow()}));
           SaveStage(root, st, "data\\levx\\Msg.levx_001");
           const std::string keys = "90 Z\n" + std::to_string(90 + c.hold) + "\n150 Z\n151\n";
           return std::vector<e2e::Run>{e2e::FrameDumpRun(root, 240, {"data/levx/Msg.levx"}, keys)};
         },
         [](const fs::path& root, const std::vector<shelltest::ProcessResult>& results) {
           e2e::ExpectCleanRun(root, results[0]);
           // The wait frames before A's closing sound, and between it and B's.
           int shown[3] = {0, 0, 0};
           int closed = 0;
           for (const std::string& l : e2e::LinesOf(root / "stage.txt")) {
             if (l.rfind("system-se 13", 0) == 0) closed = std::min(closed + 1, 2);
             if (l.rfind("wait kind 1 ", 0) == 0) ++shown[closed];
           }
           EXPECT_GT(shown[0], 30) << "message A was hardly shown";
           EXPECT_GE(shown[1], 55) << "message B closed before the tap";
           EXPECT_LE(shown[1], 62) << "message B stayed after the tap";
           EXPECT_EQ(shown[2], 0);
           EXPECT_EQ(e2e::CountLinesWith(e2e::LinesOf(root / "stage.txt"), "system-se 13"), 2);
         }});
  }
  testkit::ScratchDir dir;
  e2e::RunRows(dir.Path(), rows);
}
