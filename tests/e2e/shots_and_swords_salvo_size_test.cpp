// The size of one salvo through the running player (headless): the hero's
// flow fires one salvo of many volleys. A ring makes every shot of every
// volley; edge volleys, whose shots per volley a block can set to millions,
// stop at 4,096 shots for the whole salvo.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/drawing_project.h"
#include "tests/support/player_runs.h"
#include "tests/support/room_project.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using namespace roomproject;

// Twenty volleys of a ring of 255 shots: 5,100 shots. Two volleys of 255
// edge volleys of 15 shots each at the hero: 7,650 asked, 4,096 made. The
// stage trace counts the shots made.
TEST(ShotsAndSwords, ASalvoMakesTheShotsOfAllItsVolleys) {
  struct Case {
    const char* name;
    int pattern, count, perVolley, volleys;
    int shots;
  };
  const Case cases[] = {{"ring", 4, 255, 0, 20, 5100}, {"edge", 3, 255, 15, 2, 4096}};
  testkit::ScratchDir dir;
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
  for (const Case& c : cases) {
    roots.push_back(dir / c.name);
    drawtest::DrawingOptions o;
    o.boxOverlay = false;
    o.editStage = [c](StageRecord& st) {
      FlowCommand shot = Cmd(11, {});
      cEdShot& b = shot.m_Shot.Create();
      b.m_byPattern = static_cast<std::uint8_t>(c.pattern);
      b.m_byCount = static_cast<std::uint8_t>(c.count);
      b.m_byVolleys = static_cast<std::uint8_t>(c.volleys - 1);
      b.m_byPatternTarget = 1;  // the hero
      b.m_asPatternParam[1] = static_cast<std::int16_t>(c.perVolley);
      b.m_asPatternParam[2] = 1;
      b.m_sSpeed = 10;
      HeroOf(st).m_vecFlows.push_back(Flow(kTrigAlways, {shot, EndThisFlow()}));
    };
    drawtest::WriteDrawingProject(roots.back(), "Direct3D=0\nWindowMode=0\nBpp=8\nShowFps=0\nExit\n", o);
    runs.push_back(e2e::FrameDumpRun(roots.back(), 40, {"data/levx/draw.levx"}));
  }
  e2e::RunAllClean(roots, runs);
  for (std::size_t i = 0; i < roots.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    int shots = -1;
    for (const std::string& line : TraceLines(roots[i] / "stage.txt")) {
      std::istringstream w(line);
      std::string tag;
      w >> tag;
      if (tag == "shots") w >> shots;
    }
    EXPECT_EQ(shots, cases[i].shots);
  }
}
