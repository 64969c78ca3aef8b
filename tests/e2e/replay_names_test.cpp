// Replay file names through the whole program, headless with scripted keys
// on a small project the test writes: what names the replays of a stage
// whose name is longer than a replay name keeps.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/player_runs.h"
#include "tests/support/room_project.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using e2e::KeyPlan;
using namespace roomproject;

// One stage file played from two map points as two variations (common value
// 7 = 1 right of the start, = 2 left of it), each until the hero's miss,
// which saves the play; the clock is held at one second, so names that came
// out alike would be told apart only by " (2)". The file's name is 59 bytes
// and then double-byte characters: the name part is cut at 59 bytes (the
// character across byte 60 is left out whole) before the variation goes on,
// and each variation keeps a name of its own.
TEST(ReplayNames, TwoVariationsOfALongNamedStageKeepNamesOfTheirOwn) {
  testkit::ScratchDir dir;
  const fs::path root = dir.Path();
  const std::string name = std::string(59, 'L') + "長い名前";
  WriteProject(root, {{1, name + ".levx", 1, 7, 1}, {-1, name + ".levx", 1, 7, 2}}, kWindowIni, 1);
  StageRecord st = Room(20, 3);
  st.m_nStartCaption1 = st.m_nStartCaption2 = 0;
  HeroOf(st).m_vecFlows.push_back(Flow(kTrigAlways, {Cmd(kWait, {}, "", 20), Cmd(kRunCode, {}, "hp = 0"), EndThisFlow()}));
  SaveStage(root, st, "data\\levx\\" + name + ".levx_001");

  // New game on slot 1, the point right of the start, "ステージに挑む"; after
  // the miss the retry choice's second row goes back to the map; then the
  // point left of the start, and back to the map again.
  KeyPlan plan;
  plan.At(60).Press("Z", 40).Press("Z");
  plan.At(200).Press("RIGHT").Press("Z").Press("UP").Press("Z");
  plan.At(480).Press("DOWN").Press("Z", 150);
  plan.Press("LEFT", 20).Press("Z").Press("UP").Press("Z");
  plan.At(plan.Frame() + 300).Press("DOWN").Press("Z", 150);
  testkit::WriteText(root / "keys.txt", plan.Text());
  const e2e::Run run{{MORVANE_PLAYER_PATH, "-C", root.string(), "--headless", "--unpaced", "--frames",
                         std::to_string(plan.Frame()), "--keys", (root / "keys.txt").string()},
                        {e2e::RuntimeEnv(root), "MORVANE_TEST_LOCAL_TIME=2009-03-15 21:05:02"},
                        600000};
  const auto results = e2e::RunAll({run}, 1);
  e2e::ExpectCleanRun(root, results[0]);

  std::vector<std::string> saved;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(root / "user_data/rcdx", ec)) saved.push_back(e.path().filename().string());
  std::sort(saved.begin(), saved.end());
  const std::string cut = "2009_0315_210502_" + std::string(59, 'L');
  EXPECT_EQ(saved, (std::vector<std::string>{cut + "_c007_1.rcdx_992", cut + "_c007_2.rcdx_992"}));
}
