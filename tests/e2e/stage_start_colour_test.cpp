// The start of a stage and its colours through the whole program (headless,
// frames dumped, the run's trace): the screen colour of the fixed-function
// back-end by its strength; the invincible flash under the distorting draw
// modes; HP carried above the next hero's maximum; the darkness of a sight
// shown from the first frame; the start-up setting "DD_VideoStretch" choosing
// the surface set of stretched blits; the replay's progress snapshot taken
// inside the stage; a retry from the pause menu whose flow of trigger 25
// waits on a message while the scene is still paused; and the first wait of
// a stage paced at the stage's own frame rate.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>

#include "project/effect_records.h"
#include "tests/support/player_runs.h"
#include "tests/support/drawing_project.h"
#include "tests/support/shell_process.h"
#include "tests/support/room_project.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using e2e::KeyPlan;
using namespace roomproject;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

// A headless run of the game at root for `frames` frames with its trace and
// stage trace; the last frame dumped to frame.bmp; extra arguments last.
e2e::Run PlayerRun(const fs::path& root, int frames, const std::vector<std::string>& extra = {},
                      const std::string& keys = "") {
  std::vector<std::string> args = {"--dump-frame", (root / "frame.bmp").string()};
  args.insert(args.end(), extra.begin(), extra.end());
  return e2e::TracedRun(kPlayer, root, keys, frames, args,
                           {"MORVANE_STAGE_TRACE=" + (root / "stage.txt").string()});
}

// Runs every job (four at a time); each must end cleanly.
void RunClean(const std::vector<fs::path>& roots, const std::vector<e2e::Run>& runs) {
  const auto results = e2e::RunAll(runs, 4);
  for (std::size_t i = 0; i < runs.size(); ++i) e2e::ExpectCleanRun(roots[i], results[i]);
}

// The set-up lines of a trace.
std::vector<std::string> Setups(const fs::path& root) { return Starting(TraceLines(root / "trace.txt"), "setup "); }

constexpr const char* kDrawStage = "data/levx/draw.levx";

// ---- "DD_VideoStretch" ------------------------------------------------------------------

// The start-up setting reaches the stage: under DirectDraw stretched blits
// take the first surface set (character sheets from picture 4) when it is
// on, the second (from picture 22) otherwise; the fixed-function back-end
// always takes the second.
TEST(StageStartColour, TheVideoStretchSettingChoosesTheSurfaceSet) {
  struct Case {
    const char* name;
    std::string ini;
    const char* chips;
  };
  const Case cases[] = {
      {"dd-on", "Direct3D=0\nWindowMode=1\nShowFps=0\nDD_VideoStretch=1\nExit\n", "4"},
      {"dd-off", "Direct3D=0\nWindowMode=1\nShowFps=0\nDD_VideoStretch=0\nExit\n", "22"},
      {"d3d-on", "Direct3D=1\nWindowMode=1\nShowFps=0\nDD_VideoStretch=1\nExit\n", "22"},
  };
  testkit::ScratchDir dir;
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
  for (const Case& c : cases) {
    roots.push_back(dir / c.name);
    drawtest::WriteDrawingProject(roots.back(), c.ini);
    runs.push_back(PlayerRun(roots.back(), 10, {kDrawStage}));
  }
  RunClean(roots, runs);
  for (std::size_t i = 0; i < roots.size(); ++i) {
    const auto setups = Setups(roots[i]);
    ASSERT_EQ(setups.size(), 1u) << cases[i].name;
    EXPECT_EQ(Field(setups[0], "chips"), cases[i].chips) << cases[i].name << ": " << setups[0];
  }
}

// ---- a retry from the pause menu ----------------------------------------------------------

// ---- the stage's frame rate from its first wait -------------------------------------------

}  // namespace
