// A retry from the result screen's pause menu plays the cleared stage again
// without counting the first clear: through the whole program, a free-play
// stage with a time limit on a small project written here.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/support/player_runs.h"
#include "tests/support/ranked_project.h"
#include "tests/support/room_project.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using namespace roomproject;
using namespace rankedproject;

// T-1 (time limit 300, a hero of 10 HP) clears itself a second after its
// start; no T-2 follows, so every clear is ranked in all five lists. Played
// from the free list: clear, Space, Retry, clear again, F3. Both result
// panels show the same five values, and the file F3 writes holds them: one
// play's totals, not the two plays' sums.
TEST(StageStates, ARetryFromTheResultScreenCountsTheClearOnce) {
  testkit::ScratchDir dir;
  const fs::path root = dir / "retry";
  WriteProject(root);
  TurnRankingsOn(root, {1, 1, 1, 1, 1});
  WriteOptions(root, 1, "ONE");
  StageRecord st = QuietRoom(20, 3);
  st.m_nClearCaption = 0;
  st.m_nTimeLimitOn = 1;
  st.m_nTimeLimit = 300;
  HeroOf(st).m_nMaxHp = 10;
  HeroOf(st).m_vecFlows.push_back(Flow(kTrigAlways, {Cmd(kWait, {}, "", 10), Cmd(kStageClear, ClearToNext(0)), EndThisFlow()}));
  SaveStage(root, st, "data\\levx\\T-1.levx_001");
  // The pause menu of free play: quit, resume (the cursor), retry.
  const std::string keys = e2e::FreePlayKeys(0, "200 SPACE\n201\n215 DOWN\n216\n230 Z\n231\n430 F3\n431\n", nullptr);
  e2e::RunAllClean({root}, {e2e::TracedRun(MORVANE_PLAYER_PATH, root, keys, 900, {},
                                           {"MORVANE_STAGE_TRACE=" + (root / "stage.txt").string()})});

  const auto panels = PanelsByScreen(root / "stage.txt");
  ASSERT_EQ(panels.size(), 2u) << e2e::TraceSummary(root);
  const std::array<int, 5> once = panels[0];
  EXPECT_GT(once[1], 290);
  EXPECT_LE(once[1], 300);
  EXPECT_GT(once[2], 90);
  EXPECT_EQ(once[3], 10);
  EXPECT_EQ(panels[1], once) << "the second clear's panel: " << panels[1][1] << " " << panels[1][2] << " "
                             << panels[1][3];
  RankingFile file;
  ASSERT_TRUE(ReadRanking(root, "user_data\\free\\T.rkg", file));
  for (int list = 0; list < 5; ++list) {
    SCOPED_TRACE("list " + std::to_string(list));
    EXPECT_EQ(Rows(file, list), std::vector<std::string>{"ONE " + std::to_string(once[static_cast<std::size_t>(list)])});
  }
}

// The same retry in a chain's second stage: free play of T-1 (cleared half a
// second in, its result left at once) then T-2 (cleared a second in); T-2's
// result paused and retried, T-2 cleared again. The retry takes back T-2's
// clear only: both of T-2's panels show the two stages' totals (each stage's
// time left and the two heroes' 10 HP), the first stage's part kept.
TEST(StageStates, ARetryInAChainsSecondStageKeepsTheFirstStagesTotals) {
  testkit::ScratchDir dir;
  const fs::path root = dir / "chain";
  WriteProject(root);
  TurnRankingsOn(root, {1, 1, 1, 1, 1});
  WriteOptions(root, 1, "TWO");
  auto stage = [](int endMode, int wait) {
    StageRecord st = QuietRoom(20, 3);
    st.m_nClearCaption = 0;
    st.m_nEndMode = endMode;
    st.m_nTimeLimitOn = 1;
    st.m_nTimeLimit = 300;
    HeroOf(st).m_nMaxHp = 10;
    HeroOf(st).m_vecFlows.push_back(
        Flow(kTrigAlways, {Cmd(kWait, {}, "", wait), Cmd(kStageClear, ClearToNext(0)), EndThisFlow()}));
    return st;
  };
  SaveStage(root, stage(1, 5), "data\\levx\\T-1.levx_001");
  SaveStage(root, stage(0, 10), "data\\levx\\T-2.levx_001");
  const std::string keys = e2e::FreePlayKeys(0, "500 SPACE\n501\n515 DOWN\n516\n530 Z\n531\n", nullptr);
  e2e::RunAllClean({root}, {e2e::TracedRun(MORVANE_PLAYER_PATH, root, keys, 900, {},
                                           {"MORVANE_STAGE_TRACE=" + (root / "stage.txt").string()})});

  const auto panels = PanelsByScreen(root / "stage.txt");
  ASSERT_EQ(panels.size(), 2u) << e2e::TraceSummary(root);
  const std::array<int, 5> first = panels[0];
  EXPECT_GT(first[1], 2 * 290) << "the time left of one stage only";
  EXPECT_LE(first[1], 2 * 300);
  EXPECT_EQ(first[3], 20) << "the HP of one stage only";
  EXPECT_EQ(panels[1], first) << "after the retry: " << panels[1][1] << " " << panels[1][2] << " " << panels[1][3];
}
