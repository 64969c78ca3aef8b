// Jumps of a height the stage's gravity cannot reach, through the whole
// program on small stages written here (the stage trace): the heights are
// signed bytes of half blocks, so 128 and more are below 0, and such a
// height makes no jump. The jumper stays where it stands, drawn, and the
// hero is defeated as any hero is; a height of 4 still jumps.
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

struct Place {
  double x = 0, y = 0;
  int left = 0, top = 0;
  bool finite = false;
};

// The places of a stage trace's lines that start with `prefix` ("hero " or
// "chara ID "): the body's X Y after it, the drawn corner after "screen".
std::vector<Place> PlacesOf(const fs::path& stageTrace, const std::string& prefix) {
  std::vector<Place> out;
  for (const std::string& l : e2e::Starting(e2e::TraceLines(stageTrace), prefix)) {
    std::istringstream w(l.substr(prefix.size()));
    std::string x, y, word;
    Place p;
    w >> x >> y;
    p.x = std::strtod(x.c_str(), nullptr);
    p.y = std::strtod(y.c_str(), nullptr);
    p.finite = std::isfinite(p.x) && std::isfinite(p.y);
    while (w >> word)
      if (word == "screen") w >> p.left >> p.top;
    out.push_back(p);
  }
  return out;
}

}  // namespace

// The hero stands on a jump pad (block effect 1) or, a fifth of a second
// in, runs a jump command (always, height in half blocks), or a character
// beside it does; a second and a half later the hero's flow sets its HP to
// 0. A height of 4 rises about 64 pixels; the others leave the jumper on
// the floor. Every frame the jumper is a finite place on the screen, and
// the hero's defeat starts the stage again.
TEST(MotionAndWarps, AJumpTheGravityCannotReachLeavesTheJumperStanding) {
  struct Case {
    const char* name;
    int pad, command;  // 0: none
    bool byCharacter;  // the command run by a character beside the hero
    bool rises;
  };
  const Case cases[] = {
      {"pad 4", 4, 0, false, true},          {"pad 200", 200, 0, false, false},
      {"pad 128", 128, 0, false, false},     {"pad -2", -2, 0, false, false},
      {"command 4", 0, 4, false, true},      {"command 200", 0, 200, false, false},
      {"command 128", 0, 128, false, false}, {"character's command 4", 0, 4, true, true},
      {"character's command 200", 0, 200, true, false},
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
                      // The command once the jumper stands on the floor.
                      std::vector<FlowCommand> jump = {Cmd(kWait, {}, "", 2)};
                      if (c.command) jump.push_back(Cmd(kJump, {0, 0, c.command, 0, 0}));
                      std::vector<FlowCommand> hero = c.byCharacter ? std::vector<FlowCommand>{} : jump;
                      hero.push_back(Cmd(kWait, {}, "", 15));
                      hero.push_back(Cmd(kRunCode, {}, "hp = 0"));
                      hero.push_back(EndThisFlow());
                      HeroOf(st).m_vecFlows.push_back(Flow(kTrigAlways, hero));
                      if (c.byCharacter) st.m_vecPlacedCharas.push_back(Stander(9, jump));
                      SaveStage(root, st, "data\\levx\\Jump.levx_001");
                      return std::vector<e2e::Run>{e2e::FrameDumpRun(root, 200, {"data/levx/Jump.levx"})};
                    },
                    [&c](const fs::path& root, const std::vector<shelltest::ProcessResult>& results) {
                      e2e::ExpectCleanRun(root, results[0]);
                      const auto places = PlacesOf(root / "stage.txt", c.byCharacter ? "chara 1 " : "hero ");
                      ASSERT_GT(places.size(), 60u);
                      const double floorY = places.front().y;
                      double highest = floorY;
                      for (std::size_t i = 0; i < places.size(); ++i) {
                        const Place& p = places[i];
                        ASSERT_TRUE(p.finite) << "frame " << i << ": " << p.x << " " << p.y;
                        ASSERT_TRUE(p.left > -64 && p.left < 640 && p.top > -64 && p.top < 480)
                            << "frame " << i << ": drawn at " << p.left << " " << p.top;
                        highest = std::min(highest, p.y);
                      }
                      if (c.rises) {
                        EXPECT_LT(highest, floorY - 48) << "no jump";
                      } else {
                        EXPECT_EQ(highest, floorY) << "the jumper left the floor";
                      }
                      // The hero defeated: the stage is set up again.
                      EXPECT_GE(e2e::Setups(root).size(), 2u);
                    }});
  }
  testkit::ScratchDir dir;
  e2e::RunRows(dir.Path(), rows);
}
