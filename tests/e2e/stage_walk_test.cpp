// Steps of the stage's flows seen through the whole program, headless with
// the stage trace: a flow operation whose owner names an empty target slot
// ends as a failure whatever its scope, before it touches any flow.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "tests/support/player_runs.h"
#include "tests/support/shell_process.h"
#include "tests/support/room_project.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using namespace roomproject;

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

// Every character takes the hero as its first target when the stage starts;
// its second target slot stays empty. The flow operation naming target 1
// stops its flow for good at once, so the hit points never drop. Naming the
// empty target 2 fails the command, also with scope 0 (this flow): the flow
// goes on to its next commands, again and again.
TEST(StageWalk, AFlowOperationNamingAnEmptyTargetFailsWhateverItsScope) {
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

}  // namespace
