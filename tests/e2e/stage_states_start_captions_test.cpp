// The start captions of a stage through the whole program: the editor's
// stage test leaves them out; the editor's test play whose stage cannot be
// found goes on to the title, and a stage played from there shows them.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/player_runs.h"
#include "tests/support/room_project.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using e2e::KeyPlan;
using namespace roomproject;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

// Frames of the stage trace in state 1 (the start captions).
int CaptionFrames(const fs::path& stageTrace) {
  int n = 0;
  std::ifstream in(stageTrace);
  for (std::string l; std::getline(in, l);)
    if (l.rfind("frame ", 0) == 0 && l.find(" state 1 ") != std::string::npos) ++n;
  return n;
}

}  // namespace

// A stage with its first caption on (80 frames). Given on the command line
// (the editor's stage test) it starts without captions. Named on the
// command line but missing, the test play starts at the title; a new game
// goes onto the map and into the same stage, which shows its caption.
TEST(StageStates, StartCaptionsAreLeftOutOnlyInTheEditorsStageTest) {
  testkit::ScratchDir dir;
  struct Row {
    const char* name;
    const char* stageArgument;
    std::string keys;
    bool captions;
  };
  KeyPlan newGame;
  newGame.At(60).Press("Z", 40).Press("Z");
  newGame.At(200).Press("RIGHT").Press("Z").Press("UP").Press("Z");
  const std::vector<Row> rows = {{"stage test", "data/levx/Life-1.levx", "", false},
                                 {"test play from the title", "data/levx/Missing.levx", newGame.Text(), true}};
  std::vector<e2e::Run> runs;
  for (const Row& row : rows) {
    const fs::path root = dir / row.name;
    WriteProject(root);
    StageRecord st = Room(20, 5);
    st.m_nStartCaption1 = 1;
    st.m_nStartCaption2 = 0;
    SaveStage(root, st, "data\\levx\\Life-1.levx_001");
    runs.push_back(e2e::TracedRun(kPlayer, root, row.keys, 500, {row.stageArgument},
                                  {"MORVANE_STAGE_TRACE=" + (root / "stage.txt").string()}));
  }
  const auto results = e2e::RunAll(runs, 2);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    const fs::path root = dir / row.name;
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(results[i].exited && results[i].exitCode == 0) << e2e::Describe(results[i]);
    const int frames = CaptionFrames(root / "stage.txt");
    if (row.captions) {
      EXPECT_GE(frames, 80) << "the caption was not shown";
    } else {
      EXPECT_LE(frames, 1) << "the stage test showed a caption";
    }
    // The stage was played after its captions.
    EXPECT_FALSE(Starting(TraceLines(root / "trace.txt"), "play ").empty());
  }
}
