// A shot aimed by the input direction, as a player sees it in a replay: the
// rule of the replay's version turns the direction held when the flow
// started into the shot's direction. Each replay is written by this test
// into a copy of the demo and played from the title's replay list by the
// real player (headless); the stage trace tells where each shot is.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "core/record.h"
#include "platform/fs.h"
#include "progress/progress_data.h"
#include "progress/replay.h"
#include "progress/stage_adapters.h"
#include "stagedata/flow.h"
#include "stagedata/stage_context.h"
#include "stagedata/stage_record.h"
#include "tests/support/demo_stage_plays.h"
#include "tests/support/player_runs.h"
#include "tests/support/testkit.h"
#include "tools/make_demo_project/demo_palette.h"

namespace fs = std::filesystem;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

FlowCommand Command(int kind, int useTime) {
  FlowCommand c;
  c.m_byKind = static_cast<std::uint8_t>(kind);
  c.m_sUseTime = static_cast<std::int16_t>(useTime);
  return c;
}

// Every shot's x on every frame of play, by shot id.
std::map<int, std::vector<double>> ShotPaths(const fs::path& trace) {
  std::map<int, std::vector<double>> out;
  std::ifstream in(trace);
  int state = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream w(line);
    std::string tag, k;
    w >> tag;
    if (tag == "frame") {
      int frame = 0;
      w >> frame >> k >> state;
    } else if (tag == "shot" && state == 2) {
      int id = 0;
      double x = 0;
      w >> id >> x;
      out[id].push_back(x);
    }
  }
  return out;
}

// Writes the replay at root: the demo's first stage with an enemy facing
// right on column 12 that fires one shot (a fan of one) in the input
// direction, half a second long, then waits; the keys hold `dirWord` on
// every frame; the file is of version `version`.
bool WriteReplay(const fs::path& root, int version, std::int16_t dirWord) {
  demostage::DemoRecords records;
  demostage::TestStage stage;
  CharaDef& e = stage.Chara(demo::kPalWalker, 12, 11, true);
  e.m_byDir = 1;
  FlowCommand shot = Command(11, 1);
  cEdShot& b = shot.m_Shot.Create();
  b.m_byCount = 1;
  b.m_byPattern = 2;
  b.m_byDirection = 12;  // the input direction
  b.m_sSpeed = 40;
  b.m_byLimitedLife = 1;
  b.m_sLifeTime = 5;
  FlowDef flow;
  flow.m_vecCommands.push_back(shot);
  flow.m_vecCommands.push_back(Command(1, 100));
  e.m_vecFlows.push_back(flow);
  return demostage::SaveReplayOfVersion(root, "user_data\\rcdx\\input.rcdx_992", stage.st, dirWord, version);
}

}  // namespace

// Left and right held together give no direction of their own. In a replay
// of version 777 or older the rule gives code 0 for them, and the shot
// flies at code 0 (angle 0, to the left) from its owner's centre, not to
// the side the owner faces; with nothing held that rule gives the facing
// side. Versions 778 and 779 and this version's rule give the facing side
// for both.
TEST(ShotsAndSwords, AShotAimedByTheInputDirectionFollowsTheRuleOfTheReplaysVersion) {
  testkit::ScratchDir dir;
  constexpr std::int16_t kLeftRight = 3;
  struct Case {
    const char* name;
    int version;
    std::int16_t dirWord;
    int sign;  // the way the shot flies: -1 left, +1 right
  };
  const Case cases[] = {
      {"version word 0, left and right", 0, kLeftRight, -1},
      {"777 left and right", 777, kLeftRight, -1},
      {"777 nothing held", 777, 0, +1},
      {"779 left and right", 779, kLeftRight, +1},
      {"this version, left and right", g_nDataVersion.load(), kLeftRight, +1},
  };
  std::vector<e2e::Run> runs;
  std::vector<fs::path> roots;
  for (const Case& c : cases) {
    const fs::path root = dir / ("run" + std::to_string(roots.size()));
    roots.push_back(root);
    e2e::CopyDemo(root);
    fs::create_directories(root / "user_data" / "rcdx");
    ASSERT_TRUE(WriteReplay(root, c.version, c.dirWord)) << c.name;
    // Title row 4 (replay), the list, its first row.
    e2e::KeyPlan plan;
    plan.At(60);
    for (int i = 0; i < 4; ++i) plan.Press("DOWN");
    plan.Press("Z");
    plan.At(200);
    plan.Press("Z");
    testkit::WriteText(root / "keys.txt", plan.Text());
    runs.push_back({{kPlayer, "-C", root.string(), "--headless", "--unpaced", "--frames", "420", "--keys",
                     (root / "keys.txt").string()},
                    {e2e::RuntimeEnv(root), "MORVANE_STAGE_TRACE=" + (root / "trace.txt").string()},
                    600000});
  }
  const auto results = e2e::RunAll(runs, static_cast<int>(runs.size()));
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    e2e::ExpectCleanRun(roots[i], results[i]);
    const auto paths = ShotPaths(roots[i] / "trace.txt");
    ASSERT_EQ(paths.size(), 1u) << "the replay did not play its one shot";
    const std::vector<double>& x = paths.begin()->second;
    ASSERT_GE(x.size(), 10u);
    // 4 pixels a frame.
    EXPECT_NEAR((x[9] - x[0]) * c.sign, 36.0, 1.0) << "from " << x[0] << " to " << x[9];
  }
}
