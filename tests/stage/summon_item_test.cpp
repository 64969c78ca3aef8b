// An item summoned by a character: put at the point plus the offsets, kept
// only when it lies inside the stage, and then held to the stage's edges. A
// scaled item is tested where it was summoned, not after being held inside.
#include <gtest/gtest.h>

#include "stage/shot_object.h"
#include "tests/support/stage_engine_builder.h"
#include "tests/support/testkit.h"

using testkit::EngineRig;

TEST(SummonItem, OnlyAnItemInsideTheStageIsKept) {
  struct Case {
    const char* name;
    int dx, dy, scale;
    bool kept;
  };
  const Case cases[] = {
      {"beside the hero", 64, 0, 1, true},
      {"far left of the stage", -20000, 0, 1, false},
      {"far right of the stage", 20000, 0, 1, false},
      {"far below the stage", 0, 20000, 1, false},
      {"size 2 beside the hero", 64, 0, 2, true},
      {"size 2 far left of the stage", -20000, 0, 2, false},
      {"size 2 far right of the stage", 20000, 0, 2, false},
      {"size 2 far above the stage", 0, -20000, 2, false},
      {"size 2 far below the stage", 0, 20000, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::ScratchDir dir;
    EngineRig rig({"....................", "....................", "....H...............", "####################"});
    rig.stage.m_vecItemPalette.resize(2);
    rig.stage.m_vecItemPalette.At(1).m_sGraphic = 1;
    rig.stage.m_vecItemPalette.At(1).m_byScale = static_cast<std::int8_t>(c.scale);
    ASSERT_TRUE(rig.Start());
    cEdShot s;
    s.m_byCount = 1;
    s.m_bySummonPalette = 1;
    s.m_sSummonIndex = 1;
    s.m_sOffsetX = static_cast<std::int16_t>(c.dx);
    s.m_sOffsetY = static_cast<std::int16_t>(c.dy);
    const std::size_t before = rig.scene->m_Items.size();
    rig.scene->Summon(rig.hero(), kCmdSummonItem, s);
    EXPECT_EQ(rig.scene->m_Items.size(), before + (c.kept ? 1 : 0));
  }
}
