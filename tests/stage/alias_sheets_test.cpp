// Under the fixed-function back-end the character sheets the stage draws
// from (records 22 and 23) are alias records of sheet 4 without a texture
// of their own, as the built-in picture table makes them; characters must
// still be drawn from them, facing either way.
#include <gtest/gtest.h>

#include "gfx/gfx.h"
#include "tests/support/stage_draw_rig.h"

using namespace stagedraw;

namespace {

enum class Sheets { Own, Alias, None };

platform::video::Frame DrawHero(Sheets sheets, int dir) {
  DrawRig d(Mode::D3D32, {"....", "....", "....", "H...", "####"});
  EXPECT_TRUE(d.session.Ok());
  if (sheets != Sheets::Own) {
    for (int i : {22, 23}) DDReleaseSurface(&d.p.pics[i]);
  }
  if (sheets == Sheets::Alias) {
    for (int i : {22, 23}) {
      EXPECT_EQ(DDCreateSurfaceFromFile(&d.p.pics[i], "bmp\\Character1.bmp", 1, nDDBpp, 1, 0, 1, 0, i == 23 ? 32 : 0,
                                        0, 0),
                0);
      d.p.pics[i].lpAlias = &d.p.pics[4];
    }
    EXPECT_TRUE(StageScene::HasPicture(&d.p.pics[22]));
  }
  EXPECT_GT(d.rig.StepUntil(2), 0);
  d.rig.hero().m_nDir = dir;
  d.s().Draw(1, 0, 0, 0);
  return d.session.Present();
}

}  // namespace

TEST(StageCharaSheets, AliasSheetsDrawLikeTheirOwnCopies) {
  for (int dir : {0, 1}) {
    SCOPED_TRACE(dir);
    const auto own = DrawHero(Sheets::Own, dir);
    const auto alias = DrawHero(Sheets::Alias, dir);
    const auto none = DrawHero(Sheets::None, dir);
    ASSERT_EQ(own.argb.size(), alias.argb.size());
    EXPECT_NE(own.argb, none.argb);  // the hero shows
    EXPECT_EQ(own.argb, alias.argb);
  }
}
