// The end of a play: tally, extra lives, lives, ranking registration.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/stage_scene_rig.h"
#include "tests/support/testkit.h"

using testkit::SceneRig;

// With extra lives every 100 points and a 50 time limit, one end step tallies set numbers. The
// score goes 250 + 180 = 430, the stage score takes the scene's 180, the HP and SP totals take 6
// and 2 as they stand, and the state moves to 4.
TEST(StageEnd, TallyAddsTheTotalsAndGrantsExtraLives) {
  testkit::ScratchDir dir;
  SceneRig rig({"H...", "####"});
  rig.sys.m_bExtraLife = 1;
  rig.sys.m_nExtraLifeScore = 100;
  rig.stage.m_nTimeLimitOn = 1;
  rig.stage.m_nTimeLimit = 50;
  // The 120 steps after this and the one end step make the 121 frames of play time checked below.
  ASSERT_GT(rig.StepUntil(2), 0);
  rig.Steps(120);
  rig.progress.m_nScore = 250;
  rig.progress.m_nLives = 3;
  rig.progress.m_nTimeLeftTotal = 7;
  rig.scene->m_nScore = 180;
  rig.hero().m_nHp = 6;
  rig.hero().m_nSp = 2;
  rig.scene->m_nEndRequest = 1;
  rig.Steps(1);
  EXPECT_EQ(rig.scene->m_nState, 4);
  EXPECT_EQ(rig.progress.m_nScore, 430);
  EXPECT_EQ(rig.progress.m_nStageScore, 180);
  // This is the 7 carried in plus the 48 left of the 50 limit.
  EXPECT_EQ(rig.progress.m_nTimeLeftTotal, 7 + 48);
  // 121 × 100 / 60 in integer arithmetic is 201.
  EXPECT_EQ(rig.progress.m_nPlayTimeTotal, 121 * 100 / 60);
  EXPECT_EQ(rig.progress.m_nHpTotal, 6);
  EXPECT_EQ(rig.progress.m_nSpTotal, 2);
  // 250 -> 430 passes 300 and 400: two lives, each with its sound and a 30-frame notice.
  EXPECT_EQ(rig.progress.m_nLives, 5);
  EXPECT_EQ(rig.audio.Count(16), 2);
  EXPECT_EQ(rig.scene->m_nWaits, 2);
  // Each of the two waits adds 31 frames to the count.
  EXPECT_EQ(rig.scene->m_nWaitFrames, 2 * 31);
  EXPECT_TRUE(rig.scene->m_Messages.empty());
}

// The stage score the tally gave the progress record belongs to that play:
// the next set-up (here a chained stage's, which keeps the progress) starts
// it at 0 again, so a slot or replay snapshot taken from then on holds 0.
TEST(StageEnd, TheNextSetUpStartsTheProgressStageScoreAtZero) {
  testkit::ScratchDir dir;
  SceneRig rig({"H...", "####"});
  ASSERT_GT(rig.StepUntil(2), 0);
  rig.scene->m_nScore = 180;
  rig.scene->EndOfPlay();
  ASSERT_EQ(rig.progress.m_nStageScore, 180);
  // The total score is not reset with it and keeps the 180 the tally added.
  rig.scene->Restart(1);
  EXPECT_EQ(rig.progress.m_nStageScore, 0);
  EXPECT_EQ(rig.progress.m_nScore, 180);
}

// From 0, a scene score of 150 passes 100 once. At 99 lives the crossing still plays sound 16 but
// adds no life, and with unlimited lives it does neither.
TEST(StageEnd, ExtraLivesStopAtNinetyNineAndNeverWithUnlimitedLives) {
  testkit::ScratchDir dir;
  struct Case {
    int lives, expected, sounds;
  } cases[] = {{99, 99, 1}, {kUnlimitedLives, kUnlimitedLives, 0}};
  for (const Case& c : cases) {
    SceneRig rig({"H...", "####"});
    rig.sys.m_bExtraLife = 1;
    rig.sys.m_nExtraLifeScore = 100;
    ASSERT_GT(rig.StepUntil(2), 0);
    rig.progress.m_nLives = c.lives;
    rig.progress.m_nScore = 0;
    rig.scene->m_nScore = 150;
    rig.scene->EndOfPlay();
    EXPECT_EQ(rig.progress.m_nLives, c.expected);
    EXPECT_EQ(rig.audio.Count(16), c.sounds);
  }
}

// LoseLife returns 1 and takes a life when one is left. With 0 lives it returns 0, unlimited lives
// return 1 and stay unchanged, and in a stage test 0 lives return 1 without going below 0.
TEST(StageEnd, LoseLife) {
  testkit::ScratchDir dir;
  struct Case {
    int lives, stageTest, result, after;
  } cases[] = {{1, 0, 1, 0}, {0, 0, 0, 0}, {kUnlimitedLives, 0, 1, kUnlimitedLives}, {0, 1, 1, 0}};
  for (const Case& c : cases) {
    SceneRig rig({"H...", "####"});
    rig.vals.stageTest = c.stageTest;
    rig.progress.m_nLives = c.lives;
    EXPECT_EQ(rig.scene->LoseLife(), c.result);
    EXPECT_EQ(rig.progress.m_nLives, c.after);
  }
}

TEST(StageEnd, RanksAreRegisteredOnceWithTheFixedNameAndViewed) {
  testkit::ScratchDir dir;
  // The ranking file read back at the end lives under this folder of the scratch directory.
  std::filesystem::create_directories(dir / "user_data/free");
  SceneRig rig({"H...", "####"});
  rig.sys.m_vecRankingSetting.resize(4);
  for (auto& r : rig.sys.m_vecRankingSetting) r.m_vecGenre.assign(5, 0);
  // Only ranking setting 2 ranks genre 0, so of the two ranks checked below only the first is
  // placed, at 0, the top.
  rig.sys.m_vecRankingSetting[2].m_vecGenre[0] = 1;
  rig.stage.m_vecResultItems.assign(5, 1);
  rig.vals.stageTest = 1;
  rig.options.m_nRankingMode = 1;
  rig.options.m_strRankingName = "ZED";
  rig.progress.m_strStageBase = "stage.";
  ASSERT_GT(rig.StepUntil(2), 0);
  rig.scene->m_nScore = 500;
  rig.scene->m_nEndRequest = 1;
  rig.Steps(1);
  ASSERT_EQ(rig.scene->m_bRanked, 1);
  EXPECT_EQ(rig.scene->m_nRanks[0], 0);
  EXPECT_EQ(rig.scene->m_nRanks[1], -1);
  // The ranking view ends on button 1, two frames in.
  const int f = rig.host.frame;
  rig.host.keys = [f](int n, std::int32_t&, std::int32_t& btn) {
    if (n == f + 2) btn = kButton1;
  };
  rig.scene->RegisterRanking();
  // RegisterRanking steps the view frame by frame until the button, so the host frame has moved
  // exactly 2.
  EXPECT_EQ(rig.host.frame, f + 2);
  EXPECT_EQ(rig.audio.Count(17), 1);
  EXPECT_EQ(rig.scene->m_bRegistered, 1);
  // A second call, with m_bRegistered already set, plays no second sound 17.
  rig.scene->RegisterRanking();
  EXPECT_EQ(rig.audio.Count(17), 1);
  RankingFile back;
  // Setting 2's file for "stage." holds the fixed name and the 500 at the top of its first list.
  ASSERT_TRUE(LoadRankingFile(back, 2, "stage.", 0, 0, 0));
  EXPECT_EQ(back.m_vecLists[0].m_vecEntries[0].m_strName, "ZED");
  EXPECT_EQ(back.m_vecLists[0].m_vecEntries[0].m_nScore, 500);
}
