// Values from a project's data whose products pass what 32 bits hold (a
// sword frame's size and offsets times its scale, an animation time times
// six): worked out without signed overflow, each product as a 32-bit
// register holds it.
#include <gtest/gtest.h>

#include <climits>

#include "project/project_database.h"
#include "tests/support/stage_engine_builder.h"
#include "tests/support/testkit.h"

using testkit::EngineRig;

// A sword type is added to the global project data, with one frame 33818641 square and offsets of
// 33818640, and spawned at scale 127. The copy taken first is put back at the end so later tests
// see the table they had.
TEST(HugeDataValues, ASwordFrameTimesItsScaleIsPlacedWithoutOverflow) {
  testkit::ScratchDir dir;
  const CheckedArray<SwordType> saved = g_ProjectDatabase.m_vecSwordType;
  auto& types = g_ProjectDatabase.m_vecSwordType;
  types.push_back(SwordType());
  auto& frames = types[static_cast<std::size_t>(types.Count() - 1)].m_vecFrames;
  frames.push_back(SwordFrame());
  SwordFrame& f = frames[0];
  // 33818641 x 127 = 2^32 + 111; 33818640 x 127 = 2^32 - 16.
  f.m_nWidth = f.m_nHeight = 33818641;
  f.m_nOffsetX = f.m_nOffsetY = 33818640;
  f.m_nTime = 10;
  {
    // The rig lives in its own block so it is gone before the global table is restored.
    EngineRig rig({"....................", "....................", "....................", "....................",
                   "....................", "....................", "....H...............", "####################"});
    ASSERT_TRUE(rig.Start());
    cEdShot s;
    // The trajectory byte picks the sword type by index, here the one just added.
    s.m_byTrajectory = static_cast<std::uint8_t>(types.Count() - 1);
    s.m_byScale = 127;
    rig.scene->SpawnSword(rig.hero(), s);
    ASSERT_EQ(rig.scene->m_Shots.size(), 1u);
    // Its first step sizes and places it.
    ShotObject& sword = rig.scene->m_Shots.front();
    sword.Step();
    // Kept in 32 bits, 2^32 + 111 leaves 111, for width and height alike.
    EXPECT_EQ(sword.m_nWidth, 111);
    EXPECT_EQ(sword.m_nHeight, 111);
  }
  g_ProjectDatabase.m_vecSwordType = saved;
}

// Frame tables store each frame's time times six as its duration, so a time of 3 gives 18.
TEST(HugeDataValues, AnAnimationTimeTimesSixWithoutOverflow) {
  testkit::ScratchDir dir;
  const CheckedArray<AnimeSet> saved = g_ProjectDatabase.m_vecAnimeSet;
  ProjectDatabase db;
  db.SetDefaults();
  db.m_vecAnime.resize(2);
  db.m_vecEffect.resize(2);
  db.m_vecAnime.At(1).m_vecFrames.resize(2);
  db.m_vecAnime.At(1).m_vecFrames.At(0).m_nTime = 3;
  db.m_vecAnime.At(1).m_vecFrames.At(1).m_nTime = INT_MAX;
  FrameTable anime;
  BuildAnimeFrameTables(anime, db);
  EXPECT_EQ(anime.At(1).At(0).duration, 18);
  // INT_MAX × 6 is 3 × 2^32 − 6, which a 32-bit signed value holds as −6.
  EXPECT_EQ(anime.At(1).At(1).duration, -6);
  db.m_vecEffect.At(1).m_vecFrames.resize(1);
  db.m_vecEffect.At(1).m_vecFrames.At(0).m_nTime = INT_MAX;
  FrameTable effects;
  BuildEffectFrameTables(effects, db);
  // Effect frames follow the same rule as animation frames.
  EXPECT_EQ(effects.At(1).At(0).duration, -6);
  // A character's animation set.
  AnimeSet set;
  set.m_vecSlots.resize(1);
  set.m_vecSlots.At(0).m_vecFrames.resize(1);
  set.m_vecSlots.At(0).m_vecFrames.At(0).m_nTime = INT_MAX;
  g_ProjectDatabase.m_vecAnimeSet.push_back(set);
  {
    EngineRig rig({"....................", "....H...............", "####################"});
    ASSERT_TRUE(rig.Start());
    rig.hero().SetAnimeSet(g_ProjectDatabase.m_vecAnimeSet.Count() - 1, 1);
    // No expectation follows: the test covers two frames of a hero whose animation frame time is
    // INT_MAX.
    rig.Run(2);
  }
  g_ProjectDatabase.m_vecAnimeSet = saved;
}
