// Jumps of a height the stage's gravity cannot reach, through the whole
// program on small stages written here (the stage trace): the heights are
// signed bytes of half blocks, so 128 and more are below 0, and such a
// height makes no jump. The hero stays where it stands, drawn, and is
// defeated as any hero is; a height of 4 still jumps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "tests/support/player_runs.h"
#include "tests/support/room_project.h"
#include "tests/support/run_trace.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using namespace roomproject;

namespace {

constexpr int kJump = 10;

struct HeroLine {
  double x = 0, y = 0;
  int left = 0, top = 0;
  bool finite = false;
};

// The hero lines of a stage trace ("hero X Y dir D shown S hp HP screen L T").
std::vector<HeroLine> HeroLines(const fs::path& stageTrace) {
  std::vector<HeroLine> out;
  for (const std::string& l : e2e::Starting(e2e::TraceLines(stageTrace), "hero ")) {
    std::istringstream w(l);
    std::string tag, x, y, k;
    int value = 0;
    HeroLine h;
    w >> tag >> x >> y;
    h.x = std::strtod(x.c_str(), nullptr);
    h.y = std::strtod(y.c_str(), nullptr);
    h.finite = std::isfinite(h.x) && std::isfinite(h.y);
    w >> k >> value >> k >> value >> k >> value >> k >> h.left >> h.top;
    out.push_back(h);
  }
  return out;
}

}  // namespace

// The hero stands on a jump pad (block effect 1) or, a fifth of a second
// in, runs a jump command (always, height in half blocks); a second and a
// half later its flow sets its HP to 0. A height of 4 rises about 64 pixels; the others leave
// the hero on the floor. Every frame the hero is a finite place on the
// screen, and its defeat starts the stage again.
TEST(MotionAndWarps, AJumpTheGravityCannotReachLeavesTheHeroStanding) {
  struct Case {
    const char* name;
    int pad, command;  // 0: none
    bool rises;
  };
  const Case cases[] = {
      {"pad 4", 4, 0, true},        {"pad 200", 200, 0, false},         {"pad 128", 128, 0, false},
      {"pad -2", -2, 0, false},     {"command 4", 0, 4, true},          {"command 200", 0, 200, false},
      {"command 128", 0, 128, false},
  };
  std::vector<e2e::Row> rows;
  for (const Case& c : cases) {
    rows.push_back({c.name,
                    [&c](const fs::path& root) {
                      WriteProject(root, {});
                      StageRecord st = QuietRoom(20, 5);
                      if (c.pad) {
                        BlockDef& under = st.m_vecPlacedBlocks.At(5);
                        under.m_byEffect = 1;
                        under.m_nEffectValue = c.pad;
                      }
                      // The command once the hero stands on the floor.
                      std::vector<FlowCommand> commands = {Cmd(kWait, {}, "", 2)};
                      if (c.command) commands.push_back(Cmd(kJump, {0, 0, c.command, 0, 0}));
                      commands.push_back(Cmd(kWait, {}, "", 15));
                      commands.push_back(Cmd(kRunCode, {}, "hp = 0"));
                      commands.push_back(EndThisFlow());
                      HeroOf(st).m_vecFlows.push_back(Flow(kTrigAlways, commands));
                      SaveStage(root, st, "data\\levx\\Jump.levx_001");
                      return std::vector<e2e::Run>{e2e::FrameDumpRun(root, 200, {"data/levx/Jump.levx"})};
                    },
                    [&c](const fs::path& root, const std::vector<shelltest::ProcessResult>& results) {
                      e2e::ExpectCleanRun(root, results[0]);
                      const auto hero = HeroLines(root / "stage.txt");
                      ASSERT_GT(hero.size(), 60u);
                      const double floorY = hero.front().y;
                      double highest = floorY;
                      for (std::size_t i = 0; i < hero.size(); ++i) {
                        const HeroLine& h = hero[i];
                        ASSERT_TRUE(h.finite) << "frame " << i << ": " << h.x << " " << h.y;
                        ASSERT_TRUE(h.left > -64 && h.left < 640 && h.top > -64 && h.top < 480)
                            << "frame " << i << ": drawn at " << h.left << " " << h.top;
                        highest = std::min(highest, h.y);
                      }
                      if (c.rises) {
                        EXPECT_LT(highest, floorY - 48) << "no jump";
                      } else {
                        EXPECT_EQ(highest, floorY) << "the hero left the floor";
                      }
                      // Defeated: the stage is set up again.
                      EXPECT_GE(e2e::Setups(root).size(), 2u);
                    }});
  }
  testkit::ScratchDir dir;
  e2e::RunRows(dir.Path(), rows);
}
