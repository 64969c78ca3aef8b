// A flow's exclusive switch, seen through the whole program: two always-flows
// of one character share a switch id. A switch of the list (1..26) lets only
// the first of them run; an id outside the list (27 and above) is no switch:
// both flows run side by side and the game plays on.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "tests/support/player_runs.h"
#include "tests/support/room_project.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using namespace roomproject;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

// The hit points of character `id` on every frame of the stage trace.
std::vector<int> HitPointsOf(const fs::path& path, int id) {
  std::vector<int> hp;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string kind;
    int n = 0;
    if (!(words >> kind >> n) || kind != "chara" || n != id) continue;
    for (std::string w; words >> w;)
      if (w == "hp") words >> hp.emplace_back();
  }
  return hp;
}

// A character at column 4 whose two always-flows, both of switch `sw`, take
// 1 and 100 of its hit points, each once a tenth of a second.
CharaDef SwitchedPair(int sw) {
  CharaDef c;
  c.m_sGraphic = 1;
  c.m_byController = 1;
  c.m_byActivationArea = 3;
  c.m_nMaxHp = 100000;
  c.m_sX = 4;
  c.m_sY = 13;
  c.m_nHeldItem = -1;
  for (const char* code : {"hp = hp - 1", "hp = hp - 100"}) {
    FlowDef f = Flow(kTrigAlways, {Cmd(kRunCode, {}, code), Cmd(kWait, {}, "", 1)});
    f.m_bySwitch = static_cast<std::uint8_t>(sw);
    c.m_vecFlows.push_back(f);
  }
  return c;
}

}  // namespace

TEST(FlowsAndStatuses, ASwitchIdOutsideTheListIsNoSwitch) {
  struct Case {
    int sw;
    bool both;  // both flows run
  };
  const Case cases[] = {{1, false}, {26, false}, {27, true}, {255, true}};
  testkit::ScratchDir dir;
  std::vector<e2e::Run> runs;
  for (const Case& c : cases) {
    const fs::path root = dir / ("switch" + std::to_string(c.sw));
    WriteProject(root, {});
    StageRecord st = QuietRoom(20, 10);
    st.m_vecPlacedCharas.push_back(SwitchedPair(c.sw));  // id 1
    SaveStage(root, st, "data\\levx\\Pair.levx_001");
    runs.push_back({{kPlayer, "-C", root.string(), "--headless", "--frames", "130", "--unpaced", "data/levx/Pair.levx"},
                    {e2e::RuntimeEnv(root), "MORVANE_STAGE_TRACE=" + (root / "stage-trace.txt").string()},
                    240000});
  }
  const auto results = e2e::RunAll(runs, 4);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE("switch id " + std::to_string(c.sw));
    const fs::path root = dir / ("switch" + std::to_string(c.sw));
    // The run plays all its frames and ends in order, without a checked-index line.
    e2e::ExpectCleanRun(root, results[i]);
    const auto hp = HitPointsOf(root / "stage-trace.txt", 1);
    if (hp.size() < 120) {
      ADD_FAILURE() << "the stage played " << hp.size() << " frames";
      continue;
    }
    const int lost = 100000 - hp.back();
    const int first = lost % 100, second = lost / 100;
    // About 120 frames of play: a flow runs a round a tenth (6 frames) and
    // starts its next round in the frame after it.
    EXPECT_GE(first, 15);
    EXPECT_LE(first, 21);
    if (c.both) EXPECT_EQ(second, first) << "the second flow ran as often as the first";
    else EXPECT_EQ(second, 0) << "only the first flow of the switch ran";
  }
}
