// Swords stay beside their owner while it moves and turns.
#include <gtest/gtest.h>

#include "project/project_database.h"
#include "tests/support/stage_engine_builder.h"
#include "tests/support/testkit.h"

using testkit::EngineRig;

namespace {
// Puts one sword type in the project database for the test and takes it out after.
struct SwordTypeFixture {
  CheckedArray<SwordType> saved = g_ProjectDatabase.m_vecSwordType;
  SwordTypeFixture() {
    auto& types = g_ProjectDatabase.m_vecSwordType;
    types.push_back(SwordType());
    auto& frames = types[static_cast<std::size_t>(types.Count() - 1)].m_vecFrames;
    frames.push_back(SwordFrame());
    SwordFrame& f = frames[0];
    f.m_nWidth = 24;
    f.m_nHeight = 8;
    f.m_nTime = 10;  // a second: long enough for the test
    f.m_nOffsetX = 4;
    f.m_bMirrorX = 1;
    f.m_nPlacement = 0;  // in front
  }
  ~SwordTypeFixture() { g_ProjectDatabase.m_vecSwordType = saved; }
  int Type() const { return g_ProjectDatabase.m_vecSwordType.Count() - 1; }
};
}  // namespace

TEST(Swords, FollowTheirOwnerAndTurnWithIt) {
  testkit::ScratchDir dir;
  SwordTypeFixture swords;
  EngineRig rig({"....................", "....H...............", "####################"});
  ASSERT_TRUE(rig.Start());
  Hero& h = rig.hero();
  rig.hooks.scripts[h.m_nId] = [](Chara& c, int) {
    c.m_dSpeedX += 0.2;
    return 0;
  };
  cEdShot s;
  s.m_byTrajectory = static_cast<std::uint8_t>(swords.Type());
  s.m_byScale = 1;
  rig.scene->SpawnSword(h, s);
  ASSERT_EQ(rig.scene->m_Shots.size(), 1u);
  const ShotObject& sword = rig.scene->m_Shots.front();
  double lastX = h.m_dX;
  for (int frame = 0; frame < 20; ++frame) {
    h.m_nDir = frame < 10 ? 1 : 0;
    rig.Run(1);
    ASSERT_EQ(rig.scene->m_Shots.size(), 1u);
    h.UpdateHitRect();
    const int sx = static_cast<int>(rig.scene->m_AxisX.m_dPos);
    const int sy = static_cast<int>(rig.scene->m_AxisY.m_dPos);
    const int L = h.m_rcScreen[0], T = h.m_rcScreen[1], R = h.m_rcScreen[2];
    // In front: right of the owner (offset mirrored) or left of it.
    const int wantX = h.m_nDir == 1 ? R + 1 - 4 : L - 24 + 4;
    SCOPED_TRACE(frame);
    EXPECT_EQ(static_cast<int>(sword.m_dX), sx + wantX);
    EXPECT_EQ(static_cast<int>(sword.m_dY), sy + T + h.m_nDrawH / 2 - 4);
    if (frame > 3 && frame < 10) {
      EXPECT_GT(h.m_dX, lastX);  // the owner really moves
    }
    lastX = h.m_dX;
  }
}
