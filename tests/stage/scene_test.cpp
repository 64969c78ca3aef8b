// The stage scene's states end to end, its wait loops and replays.
#include <gtest/gtest.h>

#include <atomic>

#include "tests/support/virtual_clock.h"
#include "core/random.h"
#include "core/thread.h"
#include "platform/clock.h"
#include "tests/support/stage_scene_rig.h"
#include "tests/support/testkit.h"

using testkit::SceneRig;

namespace {
void Press(SceneRig& rig, int atFrame, int bits) {
  rig.host.keys = [atFrame, bits](int n, std::int32_t&, std::int32_t& btn) {
    if (n == atFrame) btn = bits;
  };
}
}  // namespace

TEST(StageScene, RunsCaptionsPlayResultAndFadeOut) {
  testkit::ScratchDir dir;
  SceneRig rig({"H...", "####"});
  rig.stage.m_nStartCaption1 = 1;
  rig.stage.m_nStartCaption2 = 1;
  EXPECT_EQ(rig.scene->m_nState, -1);
  EXPECT_EQ(rig.progress.m_nInStage, 0);
  EXPECT_EQ(rig.StepUntil(1), 2);        // Init, fade-in of two steps
  EXPECT_EQ(rig.progress.m_nInStage, 0);  // free play: only a story slot continues into a stage
  EXPECT_EQ(rig.StepUntil(2), 161);      // 80 frames of each caption, then play
  rig.Steps(10);
  EXPECT_EQ(rig.scene->m_nFrameCount, 10);
  rig.scene->m_nEndRequest = 1;
  rig.Steps(1);
  EXPECT_EQ(rig.scene->m_nState, 4);
  EXPECT_EQ(rig.audio.Count(15), 1);
  // The result cannot be left before the counter reaches 200 (50 frames with the clear caption).
  rig.host.keys = [](int, std::int32_t&, std::int32_t& btn) { btn = kButton1; };
  rig.Steps(40);
  EXPECT_EQ(rig.scene->m_nState, 4);
  const int base = rig.host.frame;
  rig.host.keys = [base](int n, std::int32_t&, std::int32_t& btn) { btn = (n - base) % 2 ? kButton1 : 0; };
  EXPECT_GT(rig.StepUntil(7, 30), 0);
  EXPECT_GE(rig.scene->m_nCaption[1], 0);
  EXPECT_EQ(rig.vals.nextScene, 6);  // free play without a chain: the same stage again
  EXPECT_EQ(rig.StepUntil(-1, 5), 2);
  EXPECT_EQ(rig.vals.prevScene, 6);
  EXPECT_EQ(rig.vals.currentScene, 6);
}

TEST(StageScene, SpaceRulesOfThePauseMenu) {
  testkit::ScratchDir dir;
  struct Case {
    int gameMode, spacePause, pauses;
  } cases[] = {{3, 0, 0}, {3, 1, 1}, {0, 0, 0}, {4, 0, 1}};
  for (const Case& c : cases) {
    SceneRig rig({"H...", "####"});
    rig.sys.m_bSpacePause = c.spacePause;
    rig.vals.gameMode = c.gameMode;
    rig.vals.playKind = c.gameMode == 4 ? 3 : c.gameMode == 0 ? 0 : 2;
    rig.replays.Current().record.m_nSeed = 7;
    for (int i = 0; i < 600; ++i) {
      const std::int16_t k[2] = {0, 0};
      rig.replays.Current().record.RecordFrame(k);
    }
    ASSERT_GT(rig.StepUntil(2), 0);
    rig.host.down.insert(kVkSpace);
    rig.Steps(1);
    EXPECT_EQ(rig.scene->m_nState == 3, c.pauses == 1) << c.gameMode << " " << c.spacePause;
    EXPECT_EQ(rig.audio.Count(4), c.pauses);
  }
}

TEST(StageScene, PauseMenuResumesQuitsAndClosesAStageTest) {
  testkit::ScratchDir dir;
  SceneRig rig({"H...", "####"});
  rig.sys.m_bSpacePause = 1;
  rig.vals.stageTest = 1;
  ASSERT_GT(rig.StepUntil(2), 0);
  rig.host.down.insert(kVkSpace);
  rig.Steps(1);
  rig.host.down.clear();
  ASSERT_EQ(rig.scene->m_nState, 3);
  // The cursor starts on resume (row 1); decide resumes play with the key held.
  Press(rig, rig.host.frame + 2, kButton1);
  rig.Steps(2);
  EXPECT_EQ(rig.scene->m_nState, 2);
  EXPECT_EQ(rig.scene->m_bKeyHold.load(), 1);
  // Pause again, move up to quit: a stage test asks the window to close.
  rig.host.down.insert(kVkSpace);
  rig.Steps(1);
  rig.host.down.clear();
  const int f = rig.host.frame;
  rig.host.keys = [f](int n, std::int32_t& dir, std::int32_t& btn) {
    if (n == f + 2) dir = kDirUp;
    if (n == f + 4) btn = kButton1;
  };
  rig.Steps(4);
  EXPECT_EQ(rig.scene->m_nState, 7);
  EXPECT_EQ(rig.host.closes, 1);
}

TEST(StageScene, PitCostsALifeRestartsAndEndsInGameOver) {
  testkit::ScratchDir dir;
  SceneRig rig({"H...", "....", ".###"});
  rig.sys.m_bMissChoiceStory = 0;
  rig.progress.m_nLivesAtEntry = 2;
  ASSERT_GT(rig.StepUntil(2), 0);
  EXPECT_EQ(rig.progress.m_nLives, 1);  // the start takes one life
  ASSERT_GT(rig.StepUntil(1, 600), 0);  // fall, defeat, a second of defeat display, restart
  EXPECT_GE(rig.audio.Count(9), 1);
  EXPECT_EQ(rig.progress.m_nLives, 0);
  EXPECT_FALSE(rig.scene->HeroDefeated());
  ASSERT_GT(rig.StepUntil(6, 900), 0);  // no life left: game over
  Press(rig, rig.host.frame + 1, kButton1);
  rig.Steps(1);
  EXPECT_EQ(rig.scene->m_nState, 7);
  EXPECT_EQ(rig.vals.nextScene, 0);
}

TEST(StageScene, StoryMissOffersTheRetryChoice) {
  testkit::ScratchDir dir;
  SceneRig rig({"H...", "....", ".###"});
  rig.vals.gameMode = 0;
  rig.vals.playKind = 0;
  rig.sys.m_bMissChoiceStory = 1;
  ASSERT_GT(rig.StepUntil(5, 900), 0);
  Press(rig, rig.host.frame + 1, kButton1);  // row 0: try again
  rig.Steps(1);
  EXPECT_EQ(rig.scene->m_nState, 1);
}

TEST(StageScene, TimeWarningSoundsOncePerSecond) {
  testkit::ScratchDir dir;
  SceneRig rig({"H...", "####"});
  rig.stage.m_nTimeLimitOn = 1;
  rig.stage.m_nTimeLimit = 5;
  rig.stage.m_nTimeWarning = 3;
  ASSERT_GT(rig.StepUntil(2), 0);
  rig.Steps(60 * 4 + 30);  // the time reaches 1 after four seconds
  EXPECT_EQ(rig.scene->m_nTimeLimit, 1);
  EXPECT_EQ(rig.audio.Count(14), 3);  // at 3, 2 and 1
}

TEST(StageScene, MessageWaitEndsOnAPressAndHoldsTheKey) {
  testkit::ScratchDir dir;
  SceneRig rig({"H...", "####"});
  ASSERT_GT(rig.StepUntil(2), 0);
  const int f = rig.host.frame;
  // Held before the wait: ignored until released; the next press ends the wait.
  rig.host.keys = [f](int n, std::int32_t& dir, std::int32_t& btn) {
    dir = 2;
    if (n <= f + 3 || n == f + 6) btn = kButton1;
  };
  rig.Steps(1);
  const double x = rig.hero().m_dX;
  rig.scene->m_Display = DisplayRequest{};
  rig.scene->m_Display.kind = 1;
  rig.scene->m_Display.waitKey = 1;
  const int presents = rig.host.presents;
  rig.scene->RunMessageWait();
  EXPECT_EQ(rig.host.frame, f + 6);
  EXPECT_EQ(rig.host.presents - presents, 4);
  EXPECT_EQ(rig.audio.Count(13), 1);
  EXPECT_EQ(rig.scene->m_bKeyHold.load(), 1);
  EXPECT_EQ(rig.hero().m_dX, x);  // frozen
}

TEST(StageScene, CloseDuringAMessageWaitEndsWithinTheFallback) {
  testkit::ScratchDir dir;
  testkit::VirtualClock clock(1000);
  testkit::ScopedClock use(&clock);
  SceneRig rig({"H...", "####"});
  ASSERT_GT(rig.StepUntil(2), 0);
  rig.scene->m_Display = DisplayRequest{};
  rig.scene->m_Display.kind = 1;
  rig.scene->m_Display.waitKey = 1;
  std::uint32_t closedAt = 0;
  // The stage is told to end on the third frame while its thread is not
  // stopped: only the fallback ends the wait.
  rig.host.onPresent = [&]() {
    if (rig.host.presents == 3) {
      closedAt = clock.NowMs();
      rig.scene->m_bQuit = 1;
    }
  };
  rig.scene->RunMessageWait();
  EXPECT_EQ(rig.host.closes, 1);
  EXPECT_GE(clock.NowMs() - closedAt, 2000u);
  // The game thread's own 1 ms polls advance the same virtual clock while
  // it waits, so the clock runs ahead of the wait loop's own turns.
  EXPECT_LE(clock.NowMs() - closedAt, 10000u);
}

// A wait run on the game thread itself (as the player runs them) stops while
// the window thread holds the game thread for a dialog, and goes on after it.
TEST(StageScene, AWaitOnTheGameThreadHoldsWhileTheGameIsSuspended) {
  testkit::ScratchDir dir;
  SceneRig rig({"H...", "####"});
  ASSERT_GT(rig.StepUntil(2), 0);
  std::atomic<int> frames{0};
  rig.host.keys = [&frames](int, std::int32_t&, std::int32_t&) { frames.fetch_add(1); };
  rig.scene->m_Display = DisplayRequest{};
  rig.scene->m_Display.frames = 1 << 30;  // a game wait that outlasts the test
  auto waitUntil = [&frames](int n) {
    for (int i = 0; i < 5000 && frames.load() < n; ++i) platform::SleepMs(1);
    return frames.load() >= n;
  };
  cThread game;
  ASSERT_TRUE(game.Start([](void* s) { return static_cast<unsigned>(static_cast<StageScene*>(s)->RunMessageWait()); },
                         rig.scene.get()));
  ASSERT_TRUE(waitUntil(5));
  game.Suspend();
  platform::SleepMs(20);  // the frame under way ends at the gate
  const int held = frames.load();
  platform::SleepMs(100);
  EXPECT_EQ(frames.load(), held) << "the wait ran frames while the game was suspended";
  game.Resume();
  EXPECT_TRUE(waitUntil(held + 5)) << "the wait did not go on after the game was resumed";
  game.Exit();
  EXPECT_FALSE(game.LastExitDetached());
}

TEST(StageScene, RecordedChoiceRowIsClampedToTheEntries) {
  testkit::ScratchDir dir;
  for (int recorded : {-5, 1, 99}) {
    SceneRig rig({"H...", "####"});
    rig.vals.gameMode = 4;
    ASSERT_GT(rig.StepUntil(2), 0);
    rig.replays.Current().record.m_vecChoices.clear();
    rig.replays.Current().record.m_nChoiceIndex = 0;
    rig.replays.Current().record.PushValue(recorded);
    DisplayRequest& d = rig.scene->m_Display;
    d = DisplayRequest{};
    d.kind = 1;
    d.choices.resize(3);
    d.choiceCount = 3;
    d.frames = 1;
    rig.scene->RunMessageWait();
    EXPECT_EQ(d.chosen, std::clamp(recorded, 0, 2));
  }
}

TEST(StageScene, ReplayPlaysBackToTheSameStateFrameByFrame) {
  testkit::ScratchDir dir;
  testkit::VirtualClock clock(4321);
  testkit::ScopedClock use(&clock);
  std::vector<std::uint64_t> hashes;
  ReplayRecord recorded;
  {
    SceneRig rig({"H.....E...", "..........", "##########"});
    ASSERT_GT(rig.StepUntil(2), 0);
    std::uint32_t r = 12345;
    rig.host.keys = [&r](int, std::int32_t& dir, std::int32_t& btn) {
      r = r * 1103515245u + 12345u;
      dir = (r >> 16) & 15;
      btn = (r >> 20) & 3;
    };
    for (int i = 0; i < 300 && rig.scene->m_nState == 2; ++i) {
      rig.Steps(1);
      hashes.push_back(rig.scene->StateHash());
    }
    recorded.Assign(rig.replays.Current().record);
    EXPECT_EQ(recorded.m_nSeed, 4321);
  }
  SceneRig rig({"H.....E...", "..........", "##########"});
  rig.vals.gameMode = 4;
  rig.vals.playKind = 3;
  rig.replays.Current().record.Assign(recorded);
  clock.Set(777);  // playback seeds from the recording, not the clock
  ASSERT_GT(rig.StepUntil(2), 0);
  rig.host.keys = [](int, std::int32_t& dir, std::int32_t& btn) { dir = 15, btn = 3; };  // live keys are ignored
  for (std::size_t i = 0; i < hashes.size(); ++i) {
    rig.Steps(1);
    ASSERT_EQ(rig.scene->StateHash(), hashes[i]) << "frame " << i;
  }
  // At the end of the keys the replay changes (the same one again) and the stage starts over.
  rig.Steps(1);
  EXPECT_EQ(rig.scene->m_nState, 1);
}

TEST(StageScene, ADyingFlowThatWaitsDuringAnotherDefeatKeepsTheListWhole) {
  testkit::ScratchDir dir;
  SceneRig rig({"H..EE", "#####"});
  rig.sys.m_bCompat272 = 1;  // defeated characters stay in the list until drawn out
  ASSERT_GT(rig.StepUntil(2), 0);
  auto it = rig.scene->m_Charas.begin();
  PlacedChara& e1 = *it++;
  PlacedChara& e2 = *it;
  bool firstKept = false;
  rig.hooks.scripts[e2.m_nId] = [&](Chara&, int dying) {
    if (dying) {
      rig.scene->m_Display = DisplayRequest{};
      rig.scene->m_Display.kind = 1;
      rig.scene->m_Display.frames = 3;
      rig.scene->RunMessageWait();
      // The frozen pictures of the wait drew the defeated first character but kept it.
      firstKept = e1.m_bDefeated && !e1.m_bRemoved;
    }
    return 0;
  };
  e1.m_nHp = 0;
  e2.m_nHp = 0;
  rig.scene->m_bDeathCheck = 1;
  rig.Steps(1);
  EXPECT_EQ(rig.scene->m_nWaits, 1);
  EXPECT_TRUE(firstKept);
  // The next top-level picture takes both out.
  rig.scene->m_bDeathCheck = 0;
  rig.Steps(2);
  for (auto& c : rig.scene->m_Charas) EXPECT_FALSE(c.m_bDefeated && !c.m_bRemoved);
}

TEST(StageScene, InitStopsAfterAFailedStageRead) {
  testkit::ScratchDir dir;
  SceneRig rig({"H...", "####"});
  rig.vals.gameMode = 0;
  rig.vals.playKind = 0;
  // A slot saved inside a stage: the progress record asks for its stage.
  rig.progress.m_nInStage = 1;
  rig.progress.m_nFirstArea = 1;
  rig.progress.m_nNextArea = 3;
  rig.progress.m_nArea = 2;  // the stage of the chain (the world map's number is m_nStageNo)
  rig.progress.m_strStageBase = "stage.";
  rig.scene->Step();
  EXPECT_EQ(rig.host.closes, 1);
  EXPECT_TRUE(rig.scene->m_vecHero.empty());  // nothing was set up from the stale record
  bool reported = false;
  for (const auto& l : testkit::ReportLines()) reported = reported || l.find("stage-2") != std::string::npos;
  EXPECT_TRUE(reported);
  testkit::ResetQuit();
}

TEST(StageScene, WaitsRunAsNestedFrameLoops) {
  testkit::ScratchDir dir;
  SceneRig rig({"H..E", "####"});
  rig.sys.m_bExtraLife = 1;
  rig.sys.m_nExtraLifeScore = 100;
  ASSERT_GT(rig.StepUntil(2), 0);
  rig.Steps(5);
  const int f = rig.host.frame;
  rig.host.keys = [f](int n, std::int32_t&, std::int32_t& btn) {
    if (n == f + 4) btn = kButton1;
  };
  rig.scene->m_Display = DisplayRequest{};
  rig.scene->m_Display.kind = 1;
  rig.scene->m_Display.waitKey = 1;
  rig.scene->RunMessageWait();
  EXPECT_EQ(rig.host.frame, f + 4);
  EXPECT_EQ(rig.audio.Count(13), 1);
  rig.host.keys = nullptr;
  rig.progress.m_nLives = 1;
  rig.scene->m_nScore = 200;
  rig.scene->m_nEndRequest = 1;
  rig.Steps(1);
  EXPECT_EQ(rig.progress.m_nLives, 3);
  EXPECT_EQ(rig.scene->m_nWaits, 3);
  EXPECT_EQ(rig.host.closes, 0);
}
