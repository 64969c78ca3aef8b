// A stage continued from a slot registers its clear in its own ranking
// file, through the whole program on a small story project written here: the
// slot is saved inside the stage, another stage's lists are loaded in the
// same session (a free-play stage quit from its pause menu), then the game
// is continued, the stage cleared and F3 pressed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/player_runs.h"
#include "tests/support/ranked_project.h"
#include "tests/support/room_project.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using namespace roomproject;
using namespace rankedproject;

namespace {

// The story chain Go-1 to Go-2 on the map's point right of the start: Go-1
// clears at once to Go-2 and saves the game to its slot, inside Go-2. Go-2
// clears at once too; no Go-3 follows, so its clear is ranked (list 0, the
// score: 0 points). Other is a room of the free list.
void WriteGame(const fs::path& root) {
  WriteProject(root, {{1, "Go-1.levx"}});
  TurnRankingsOn(root, {1, 0, 0, 0, 0});
  WriteOptions(root, 1, "NEW");
  StageRecord one = QuietRoom(20, 5);
  one.m_nClearCaption = 0;
  one.m_nEndMode = 1;
  AddGoal(one, 5, {ItemCmd(kItemStageClear, ClearToNext(1))});
  SaveStage(root, one, "data\\levx\\Go-1.levx_001");
  StageRecord two = QuietRoom(20, 3);
  two.m_nClearCaption = 0;
  AddGoal(two, 3, {ItemCmd(kItemStageClear, ClearToNext(0))});
  SaveStage(root, two, "data\\levx\\Go-2.levx_001");
  SaveStage(root, QuietRoom(20, 3), "data\\levx\\Other.levx_001");
}

RankingFile ListOfScore(const std::vector<std::pair<std::string, int>>& rows) {
  RankingFile f;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    RankingEntry& e = f.m_vecLists.At(0).m_vecEntries.At(static_cast<int>(i));
    e.m_nUsed = 1;
    e.m_strName = rows[i].first;
    e.m_nScore = rows[i].second;
  }
  return f;
}

}  // namespace

// Go's story file holds AAA (500 points): the continued clear (0 points)
// joins it below AAA. A full list of 20 ties at 0 points takes no clear of 0
// points: F3 registers nothing and the file stays as it was. The free file
// of Other, loaded before the continue, holds BBB; its rows never reach
// Go's file.
TEST(Rankings, AContinuedStageRegistersInItsOwnRankingFile) {
  testkit::ScratchDir dir;
  const fs::path master = dir / "slot";
  WriteGame(master);
  e2e::ExpectCleanRun(master, e2e::RunPlayer(master, e2e::NewGameIntoTheStage().Text(), 320));
  UseProjectSettings();
  ProgressData slot;
  ASSERT_TRUE(LoadRecord(master, slot, "user_data\\story\\Story01.dat"));
  ASSERT_EQ(slot.m_nInStage, 1);
  ASSERT_EQ(slot.m_nArea, 2);
  WriteRanking(master, "user_data\\free\\Other.rkg", ListOfScore({{"BBB", 700}}));

  struct Case {
    const char* name;
    RankingFile before;
    std::vector<std::string> after;  // list 0's rows after the clear and F3
  };
  std::vector<std::pair<std::string, int>> ties(20, {"AAA", 0});
  const Case cases[] = {
      {"records", ListOfScore({{"AAA", 500}}), {"AAA 500", "NEW 0"}},
      {"a full list of ties", ListOfScore(ties), std::vector<std::string>(20, "AAA 0")},
  };
  // The free list's third stage (Other), quit from its pause menu; the
  // title's continue, slot 1; F3 on Go-2's result screen, Z closes the view
  // and Z leaves the result screen.
  e2e::KeyPlan plan;
  plan.At(60).Press("DOWN").Press("DOWN").Press("DOWN").Press("Z").At(200).Press("DOWN").Press("DOWN").Press("Z");
  plan.At(400).Press("SPACE").Press("UP").Press("Z", 150);
  plan.At(580).Press("UP").Press("UP").Press("Z", 40).Press("Z");
  const std::string keys = plan.Text() + "1000 F3\n1001\n1030 Z\n1031\n1060 Z\n1061\n";
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
  for (const Case& c : cases) {
    roots.push_back(dir / c.name);
    fs::copy(master, roots.back(), fs::copy_options::recursive);
    fs::remove(roots.back() / "trace.txt");
    WriteRanking(roots.back(), "user_data\\story\\Go.rkg", c.before);
    runs.push_back(e2e::TracedRun(MORVANE_PLAYER_PATH, roots.back(), keys, 1120, {},
                                  {"MORVANE_STAGE_TRACE=" + (roots.back() / "stage.txt").string()}));
  }
  const auto results = e2e::RunAll(runs, 2);
  for (std::size_t i = 0; i < roots.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    e2e::ExpectCleanRun(roots[i], results[i]);
    const auto setups = e2e::StagesSetUp(roots[i] / "trace.txt");
    ASSERT_FALSE(setups.empty());
    ASSERT_EQ(setups.back(), "data\\levx\\Go-2.levx_001") << e2e::TraceSummary(roots[i]);
    const auto events = Events(roots[i] / "stage.txt");
    ASSERT_TRUE(std::any_of(events.begin(), events.end(), [](const Event& e) { return !e.sound && e.value == 4; }))
        << "Go-2 was not cleared";
    RankingFile after;
    ASSERT_TRUE(ReadRanking(roots[i], "user_data\\story\\Go.rkg", after));
    EXPECT_EQ(Rows(after, 0), cases[i].after);
  }
}
