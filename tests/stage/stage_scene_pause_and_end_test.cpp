// The stage scene's menus and what follows a stage: the auto-repeat of a
// held direction in the pause menu, and the progress record's fields at the
// end of a stage (the chain's area number, the world map's stage number and
// its point kind).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/report.h"
#include "core/tables.h"
#include "tests/support/stage_scene_rig.h"
#include "tests/support/testkit.h"

using testkit::SceneRig;

namespace {
// Enters the pause menu with Space and runs its first frame (cursor on resume).
void EnterPause(SceneRig& rig) {
  rig.sys.m_bSpacePause = 1;
  ASSERT_GT(rig.StepUntil(2), 0);
  rig.host.down.insert(kVkSpace);
  rig.Steps(1);
  rig.host.down.clear();
  ASSERT_EQ(rig.scene->m_nState, 3);
  rig.Steps(1);
}
}  // namespace

TEST(StageScenePause, AHeldDirectionRepeatsAfterEighteenFramesEverySixth) {
  testkit::ScratchDir dir;
  SceneRig rig({"H...", "####"});
  EnterPause(rig);
  ASSERT_EQ(rig.scene->m_nCursor, 1);
  const int before = rig.audio.cursorSounds;
  const int f = rig.host.frame;
  // Down held for 31 frames: moves on its first frame, then on the 18th,
  // 24th and 30th frame after it.
  rig.host.keys = [f](int n, std::int32_t& d, std::int32_t&) {
    if (n > f && n <= f + 31) d = kDirDown;
  };
  rig.Steps(31);
  EXPECT_EQ(rig.audio.cursorSounds - before, 4);
  rig.Steps(10);
  EXPECT_EQ(rig.audio.cursorSounds - before, 4);
  EXPECT_EQ(rig.audio.Count(3), 0);  // a move is no refusal
  // Free play: quit, resume, retry; from resume four moves down end on retry.
  EXPECT_EQ(rig.scene->m_nCursor, (1 + 4) % 3);
  // A direction held when the menu opens is no press.
  rig.host.keys = [](int, std::int32_t& d, std::int32_t&) { d = kDirUp; };
  rig.scene->m_nStep = 0;
  const int held = rig.audio.cursorSounds;
  rig.Steps(5);
  EXPECT_EQ(rig.audio.cursorSounds, held);
}

TEST(StageScenePause, StoryRetryFollowsTheClearedFlagOfTheWorldMapsStage) {
  testkit::ScratchDir dir;
  for (int cleared : {0, 1}) {
    SceneRig rig({"H...", "####"});
    rig.vals.gameMode = 1;
    rig.vals.playKind = 0;
    rig.sys.m_bRetryStory = 1;
    rig.progress.m_vecCleared.resize(1000);
    rig.progress.m_nStageNo = 7;
    rig.progress.m_nPointKind = 0;
    rig.progress.m_vecCleared[7] = cleared;
    EnterPause(rig);
    EXPECT_EQ(rig.scene->m_PauseCmds[2].m_bEnabled, cleared);
  }
}

namespace {
// A host that knows some stage files and loads any it is asked for.
class ChainHost : public testkit::ScriptedStageHost {
 public:
  std::set<std::string> files;
  std::vector<std::string> loaded;
  int FindStageFile(const std::string& name, std::string& out) override {
    if (!files.count(name)) return 0;
    out = name;
    return 1;
  }
  int LoadStageFile(const std::string& path) override {
    loaded.push_back(path);
    return 1;
  }
};
}  // namespace

TEST(StageEnd, NextSceneUsesTheAreaForTheChainAndTheMapsStageForItsFlag) {
  testkit::ScratchDir dir;
  const std::string next = std::string("w-2.") + FileKindTable[1];
  struct Case {
    const char* what;
    int gameMode, chain, destination, fileExists, pointKind;
    int scene, area, clearedFlag7;
  } cases[] = {
      {"story, next area found", 1, 1, 2, 1, 0, 6, 2, 0},
      {"story, next area missing", 1, 1, 2, 0, 0, 1, 1, 1},
      {"story, world clear point", 1, 1, 0, 0, 1, 1, 1, 0},  // the game clear starts the flags afresh
      {"story, title point", 1, 0, 2, 1, 2, 0, 1, 1},
      {"free, next area found", 3, 1, 2, 1, 0, 6, 2, 0},
      {"free, next area missing", 3, 1, 2, 0, 0, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SceneRig rig({"H...", "####"});
    ChainHost host;
    rig.env.host = &host;
    rig.scene->SetEnv(rig.env);
    rig.vals.gameMode = c.gameMode;
    rig.vals.playKind = c.gameMode == 3 ? 2 : 0;
    ASSERT_GT(rig.StepUntil(2), 0) << c.what;
    ProgressData& p = rig.progress;
    p.m_vecCleared.resize(1000);
    p.m_nStageNo = 7;
    p.m_nArea = 1;
    p.m_nPointKind = c.pointKind;
    p.m_strStageBase = "w.";
    p.m_nFirstArea = c.chain;
    p.m_nNextArea = c.destination;
    if (c.fileExists) host.files.insert(next);
    EXPECT_EQ(rig.scene->NextSceneAfterStage(), c.scene) << c.what;
    EXPECT_EQ(p.m_nArea, c.area) << c.what;
    EXPECT_EQ(p.m_nStageNo, 7) << c.what;
    EXPECT_EQ(p.m_vecCleared[7], c.clearedFlag7) << c.what;
    EXPECT_EQ(p.m_nClearCount, c.gameMode == 1 && c.pointKind == 1 ? 1 : 0) << c.what;
    if (c.scene == 6) {
      ASSERT_EQ(host.loaded.size(), 1u) << c.what;
      EXPECT_EQ(host.loaded[0], next);
    }
  }
}

TEST(StageEnd, ChallengeClearMarksTheChallengeOfTheStageNumber) {
  testkit::ScratchDir dir;
  SceneRig rig({"H...", "####"});
  rig.vals.gameMode = 2;
  rig.vals.playKind = 1;
  rig.sys.m_nChallengeCount = 5;
  ASSERT_GT(rig.StepUntil(2), 0);
  ProgressData& p = rig.progress;
  p.m_vecChallenges.resize(5);
  p.m_nStageNo = 3;
  p.m_nArea = 1;
  p.m_nChallengesOpen = 3;
  p.m_nScore = 40;
  EXPECT_EQ(rig.scene->NextSceneAfterStage(), 3);
  EXPECT_EQ(p.m_vecChallenges[2].m_nCleared, 1);
  EXPECT_EQ(p.m_vecChallenges[2].m_nBestScore, 40);
  EXPECT_EQ(p.m_nChallengesOpen, 4);
  EXPECT_EQ(p.m_nStageNo, 3);

  // A challenge number outside the list marks nothing and is told by a
  // line; the game goes on to the challenge selection.
  for (int number : {6, 0}) {
    SCOPED_TRACE(number);
    p.m_nStageNo = number;
    p.m_nScore = 90;
    EXPECT_EQ(rig.scene->NextSceneAfterStage(), 3);
    for (const auto& e : p.m_vecChallenges) EXPECT_LE(e.m_nBestScore, 40);
    const auto lines = testkit::ReportLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(),
              "challenge " + std::to_string(number) + " is not in the list of 5: its clear is not recorded");
    EXPECT_EQ(g_bQuit.load(), 0);
  }
}
