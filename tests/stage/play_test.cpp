// Frames of play: presence, time, clear, determinism, hostile values.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/random.h"
#include "core/report.h"
#include "stagedata/stage_context.h"
#include "stagedata/stage_file.h"
#include "tests/support/stage_builder.h"
#include "tests/support/stage_engine_builder.h"
#include "tests/support/testkit.h"

using testkit::EngineRig;

// Start must refuse both stages: the first has no 'H' tile, and the second has an 'H' but a size
// of 30000 by 30000.
TEST(PlayFrame, StageWithoutHeroOrWithAbsurdSizeIsRefused) {
  testkit::ScratchDir dir;
  {
    EngineRig rig({"....", "####"});
    EXPECT_FALSE(rig.Start());
  }
  {
    EngineRig rig({"H...", "####"});
    rig.stage.m_nHeight = 30000;
    rig.stage.m_nWidth = 30000;
    EXPECT_FALSE(rig.Start());
  }
  auto lines = testkit::ReportLines();
  // Each refusal writes at least one report line, so the two refusals leave at least two.
  ASSERT_GE(lines.size(), 2u);
}

TEST(PlayFrame, TimeLimitDefeatsTheHero) {
  testkit::ScratchDir dir;
  EngineRig rig({"H...", "####"});
  rig.stage.m_nTimeLimitOn = 1;
  // With a limit of 2, the shown counter reads 1 after 119 frames, and the 120th frame alone turns
  // the run into a defeat with the time-up flag set.
  rig.stage.m_nTimeLimit = 2;
  ASSERT_TRUE(rig.Start());
  EXPECT_EQ(rig.Run(119), kFrameDrawn);
  EXPECT_EQ(rig.scene->m_nTimeLimit, 1);
  EXPECT_EQ(rig.Run(1), kFrameHeroDefeat);
  EXPECT_EQ(rig.scene->m_bTimeUp, 1);
}

TEST(PlayFrame, EndRequestEndsThePlay) {
  testkit::ScratchDir dir;
  EngineRig rig({"H...", "####"});
  ASSERT_TRUE(rig.Start());
  rig.Run(5);
  // The request is set between frames, so the very next frame reports the end of play and leaves
  // the scene in state 4.
  rig.scene->m_nEndRequest = 1;
  EXPECT_EQ(rig.Run(1), kFrameEndOfPlay);
  EXPECT_EQ(rig.scene->m_nState, 4);
}

TEST(PlayFrame, LifetimesCountSubStepsAndSpeedFactorOneRunsOnce) {
  testkit::ScratchDir dir;
  EngineRig rig({"H...E", "#####"});
  // At game speed 1 each frame runs one sub-step, so a life of 3 sub-steps keeps the character
  // through three frames and removes it on the fourth.
  rig.stage.m_nGameSpeed = 1;
  ASSERT_TRUE(rig.Start());
  EXPECT_EQ(rig.scene->N(), 1);
  rig.FirstChara().m_nLife = 3;
  rig.Run(3);
  EXPECT_EQ(rig.scene->m_Charas.size(), 1u);
  rig.Run(1);
  EXPECT_EQ(rig.scene->m_Charas.size(), 0u);
}

namespace {
// A busy little stage: enemies walking and shooting, items, a platform.
StageRecord BusyStage() {
  StageRecord st = testkit::MakeEngineStage({
      "..............................",
      "..............................",
      "......................E.......",
      ".H.....I...E..#.....I.....E...",
      "#####################.....####",
      "##############################",
  });
  // Only characters with controller 1 are made tougher, scoring and stronger; entry 0 then gets
  // power 1 whatever its controller.
  for (auto& c : st.m_vecPlacedCharas) {
    if (c.m_byController == 1) {
      c.m_nPower = 2;
      c.m_nMaxHp = 3;
      c.m_nScore = 10;
    }
  }
  st.m_vecPlacedCharas[0].m_nPower = 1;
  return st;
}

void ScriptBusy(EngineRig& rig) {
  StageScene& sc = *rig.scene;
  rig.hooks.everyChara = [&sc](Chara& c, int dying) {
    if (dying) return 0;
    if (c.IsHero()) {
      // The hero's push flips every 90 frames: frame 100 gives 100 / 90 = 1, which is odd, so it
      // gets -0.15, while frames 0 to 89 get +0.2.
      c.m_dSpeedX += (sc.m_nFrameCount / 90) % 2 ? -0.15 : 0.2;
      // Requiring sub-step 1 makes this fire once per qualifying frame however many sub-steps a
      // frame has.
      if (sc.m_nFrameCount % 50 == 0 && sc.m_nSubStep == 1) {
        cEdShot s;
        s.m_sSpeed = 60;
        s.m_nPower = 1;
        s.m_byDirection = 0;
        s.m_byCount = 1;
        s.m_byLimitedLife = 1;
        s.m_sLifeTime = 10;
        sc.FireShots(c, kCmdShot, s);
      }
      return 0;
    }
    c.m_dSpeedX += c.m_nDir == 1 ? 0.1 : -0.1;
    if (c.m_bTouchLeft) c.m_nDir = 1;
    if (c.m_bTouchRight) c.m_nDir = 0;
    // The id offset staggers the enemies: id 2 adds 14, so it fires when the frame count is 26,
    // 66, 106 and so on.
    if ((sc.m_nFrameCount + c.m_nId * 7) % 40 == 0 && sc.m_nSubStep == 1) {
      cEdShot s;
      s.m_sSpeed = 30;
      s.m_nPower = 1;
      s.m_byDirection = 0;
      s.m_byCount = 2;
      s.m_byPattern = 2;
      s.m_asPatternParam[0] = 15;
      s.m_sSpread = 10;
      s.m_byTrajectory = 1;
      s.m_byLimitedRange = 1;
      s.m_sRange = 20;
      sc.FireShots(c, kCmdShot, s);
    }
    return 0;
  };
}

// Hashes are taken after every frame, and the loop stops early on defeat or state 4, so two runs
// only compare equal if they stop on the same frame too.
std::vector<std::uint64_t> HashRun(EngineRig& rig, int frames) {
  std::vector<std::uint64_t> hashes;
  ScriptBusy(rig);
  // A fixed seed is what lets two separate rigs produce the same hash sequence.
  EXPECT_TRUE(rig.Start(12345));
  for (int i = 0; i < frames; ++i) {
    rig.scene->StatePlay({});
    hashes.push_back(rig.scene->StateHash());
    if (rig.scene->HeroDefeated() || rig.scene->m_nState == 4) break;
  }
  return hashes;
}
}  // namespace

TEST(PlayFrame, ScriptedRunIsDeterministicAndSurvivesSaveAndLoad) {
  testkit::ScratchDir dir;
  testkit::ResetStageGlobals();
  std::filesystem::create_directories(dir / "data");
  StageRecord st = BusyStage();
  ASSERT_TRUE(testkit::SaveStage(st, "data\\busy.levx"));
  // The saved record is what the loader gives back.
  StageRecord saved = WorkingStage();
  EngineRig a(saved);
  const auto first = HashRun(a, 600);
  EngineRig b(saved);
  const auto second = HashRun(b, 600);
  // More than 100 frames keeps an early defeat from turning the equality check into a near-empty
  // comparison.
  ASSERT_GT(first.size(), 100u);
  EXPECT_EQ(first, second);
  EXPECT_GT(a.audio.Count(7) + a.audio.Count(8), 0);  // something was hit

  CharaDef hero;
  // A fresh load of the saved file must replay to the same hashes, so the file round trip keeps
  // everything that affects play.
  ASSERT_EQ(LoadStageFile("data\\busy.levx", 0, nullptr, &hero), 1);
  EngineRig c(WorkingStage());
  const auto third = HashRun(c, 600);
  EXPECT_EQ(first, third);
}

TEST(PlayFrame, HostileValuesRunWithReportLinesOnly) {
  testkit::ScratchDir dir;
  StageRecord st = BusyStage();
  st.m_nGameSpeed = 100000;
  st.m_nShotChecksPerFrame = -3;
  st.m_nBoxOverlayColor[1] = 12;
  st.m_vecPlacedCharas[1].m_byMoveType = 9;
  st.m_vecPlacedCharas[2].m_nHeldItem = 57;
  st.m_vecPlacedCharas[0].m_byMoveType = 9;
  EngineRig rig(st);
  StageScene& sc = *rig.scene;
  rig.hooks.everyChara = [&sc](Chara& c, int dying) {
    // Extra shots come only from living non-hero characters on sub-step 1, at frames that are
    // multiples of 30 up to 120.
    if (dying || c.IsHero() || sc.m_nSubStep != 1 || sc.m_nFrameCount % 30 || sc.m_nFrameCount > 120) return 0;
    cEdShot s;
    s.m_sSpeed = 40;
    s.m_byCount = 10;
    s.m_byPattern = static_cast<std::uint8_t>(sc.m_nFrameCount % 3 == 0 ? 200 : 3);
    s.m_byPatternTarget = 1;
    s.m_asPatternParam[1] = 30000;  // rows far past the editor's range: the salvo's bound holds
    s.m_asPatternParam[2] = 1;
    s.m_byTrajectory = static_cast<std::uint8_t>(sc.m_nFrameCount % 40 == 0 ? 200 : 8);
    s.m_asTrajectoryParam[1] = 0;  // wave speed 0
    s.m_byTargetSlot = 2;          // an empty slot
    s.m_byLimitedLife = 1;
    s.m_sLifeTime = 5;
    sc.FireShots(c, kCmdShot, s);
    return 0;
  };
  ASSERT_TRUE(rig.Start());
  EXPECT_EQ(rig.scene->N(), 100);
  EXPECT_EQ(rig.hero().m_bFlying, 0);
  rig.Run(600);
  // The shot list stays bounded despite the oversized rows, and the quit flag is never raised, so
  // the bad values end up only in report lines.
  EXPECT_LT(rig.scene->m_Shots.size(), 20000u);
  EXPECT_EQ(g_bQuit.load(), 0);
}

// A flow pass that lowered another character's HP asks for one defeat check;
// the next character's flow pass starts without it (with the switch that
// keeps defeated characters, a check on a defeated one sounds again).
TEST(PlayFrame, DeathCheckLastsUntilTheNextFlowPass) {
  testkit::ScratchDir dir;
  EngineRig rig({"H.E.E", "#####"});
  rig.sys.m_bCompat272 = 1;
  ASSERT_TRUE(rig.Start());
  PlacedChara* second = rig.CharaById(2);
  ASSERT_NE(second, nullptr);
  bool done = false;
  // The script for id 1 acts once: it zeroes character 2's HP and asks for a defeat check itself.
  rig.hooks.scripts[1] = [&](Chara&, int) {
    if (!done) {
      done = true;
      second->m_nHp = 0;
      rig.scene->m_bDeathCheck = 1;
    }
    return 0;
  };
  rig.Run(30);
  EXPECT_TRUE(second->m_bDefeated);
  // One defeat sound in 30 frames shows the check was dropped before the next pass, even though
  // defeated characters stay in the list.
  EXPECT_EQ(rig.audio.Count(10), 1);
  EXPECT_EQ(rig.scene->m_bDeathCheck, 0);
}
