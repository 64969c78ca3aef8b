// A stage file saved by an older version of the editor, through the whole
// program: the stage is read in the layout of its version (no condition-list
// block before 764, no trailer up to 172, fewer settings and fields the
// older it is) and brought up to date, and it then plays frame for frame as
// the same stage saved by this version (the whole play state the same from
// version 200 on, whose character boxes are today's). The files are written
// by our own writers in the layout of each version.
#include <gtest/gtest.h>

#include "platform/fs.h"
#include "tests/support/player_runs.h"
#include "tests/support/room_project.h"
#include "tests/support/shell_process.h"
#include "tests/support/stage_trace.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using namespace roomproject;
using e2e::ReadStageTrace;

// A hero walking right by its flow, and a flying character in the map's
// left margin whose flow moves it right for a second and then ends itself
// with a flow operation (a command that carries a condition-list block in
// current files). (Commands whose kinds older versions numbered otherwise
// are left out: our writers write today's numbers.)
TEST(StageStates, AStageFileOfAnOlderVersionPlaysAsTheSameStageOfThisVersion) {
  const int versions[] = {RecordVersion, 100, 172, 173, 199, 763, 765, 900};
  StageRecord st = QuietRoom(20, 3);
  HeroOf(st).m_vecFlows.push_back(Flow(kTrigAlways, {StraightMoveRight(20, 100)}));
  CharaDef margin = Stander(0, {StraightMoveRight(10, 10)});
  margin.m_sX = -1;
  margin.m_sY = 3;
  margin.m_byMoveType = 1;  // flying: it stays where it starts
  st.m_vecPlacedCharas.push_back(margin);  // id 1

  testkit::ScratchDir dir;
  std::vector<e2e::Run> runs;
  for (int version : versions) {
    const fs::path root = dir / ("v" + std::to_string(version));
    WriteProject(root, {});
    const fs::path previous = platform::WorkRoot();
    platform::SetWorkRoot(root);
    testkit::ResetStageGlobals();
    WorkingStage() = st;
    const bool saved = testkit::SaveAsVersion(WorkingStage(), "data\\levx\\Old.levx_001", version);
    platform::SetWorkRoot(previous);
    ASSERT_TRUE(saved) << version;
    runs.push_back(e2e::TracedRun(MORVANE_PLAYER_PATH, root, "", 120, {"data/levx/Old.levx"},
                                  {"MORVANE_STAGE_TRACE=" + (root / "stage-trace.txt").string()}));
  }
  const auto results = e2e::RunAll(runs, 4);
  std::vector<e2e::TraceFrame> current;
  for (std::size_t i = 0; i < std::size(versions); ++i) {
    SCOPED_TRACE("version " + std::to_string(versions[i]));
    const fs::path root = dir / ("v" + std::to_string(versions[i]));
    e2e::ExpectCleanRun(root, results[i]);
    const auto frames = ReadStageTrace(root / "stage-trace.txt").frames;
    ASSERT_GE(frames.size(), 100u) << "the stage did not play";
    // The character in the margin started at its cell and its flow ran
    // once: a second at a pixel a frame.
    ASSERT_EQ(frames.back().charas.count(1), 1u);
    EXPECT_DOUBLE_EQ(frames.front().charas.at(1).x, 296.5);
    EXPECT_DOUBLE_EQ(frames.back().charas.at(1).x, 356.5);
    if (i == 0) {
      current = frames;
      EXPECT_GT(frames.back().heroX, frames.front().heroX + 100) << "the hero walked";
      continue;
    }
    ASSERT_EQ(frames.size(), current.size());
    for (std::size_t f = 0; f < frames.size(); ++f) {
      ASSERT_EQ(frames[f].heroX, current[f].heroX) << "frame " << f;
      ASSERT_EQ(frames[f].heroY, current[f].heroY) << "frame " << f;
      ASSERT_EQ(frames[f].charas.at(1).x, current[f].charas.at(1).x) << "frame " << f;
      // Before 200 the characters' boxes were taller (the upgrade gives
      // them their old sizes): from 200 on the whole play is the same.
      if (versions[i] >= 200) {
        ASSERT_EQ(frames[f].hash, current[f].hash) << "frame " << f;
      }
    }
  }
}
