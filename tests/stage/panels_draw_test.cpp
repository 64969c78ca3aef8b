// The result panel after a clear, drawn by the scene on a software graphics
// session: the values the play kind ranks, in the second global font, and
// one new-record sign per placed value stacked from the top row.
#include <gtest/gtest.h>

#include "gfx/gfx.h"
#include "project/system_data.h"
#include "tests/support/stage_draw_rig.h"

using namespace stagedraw;

TEST(ResultPanel, ShowsTheValuesThePlayKindRanksAndStacksTheSigns) {
  DrawRig d(Mode::DD32, {"....", "H...", "####"});
  ASSERT_TRUE(d.session.Ok());
  ASSERT_GT(d.rig.StepUntil(2), 0);
  StageScene& s = d.s();
  // Story play: its ranking uses score, play time and HP; the stage shows
  // every value but HP.
  d.rig.vals.playKind = 0;
  d.rig.vals.stageTest = 0;
  d.rig.vals.resultDisplay = 1;
  SystemData& sys = d.rig.sys;
  sys.m_vecRankingSetting.At(0).m_bRanking = 1;
  sys.m_vecRankingSetting.At(0).m_vecGenre.assign(5, 0);
  for (int i : {0, 2, 3}) sys.m_vecRankingSetting.At(0).m_vecGenre.At(i) = 1;
  StageRecord& st = d.rig.stage;
  st.m_vecResultItems.assign(5, 1);
  st.m_vecResultItems.At(3) = 0;
  st.m_nClearCaption = 0;
  st.m_nEndMode = 0;
  // Only the play time placed (third in its list).
  s.m_nRanks = {-1, -1, 2, -1, -1};
  s.m_nResults = {1234, 56, 6000, 7, 8};
  s.m_bRegistered = 1;
  s.m_nState = 4;
  s.m_nStep = 1;
  s.StateAfter();
  // Two rows (score and play time): the window at (336, 224) is 32 high;
  // its frame (colour 15, one pixel outside) closes at y 256.
  const std::uint32_t frame = Colour(Mode::DD32, 15);
  EXPECT_EQ(Px(&BackBuffer, 400, 223), frame);
  EXPECT_EQ(Px(&BackBuffer, 400, 256), frame);
  EXPECT_NE(Px(&BackBuffer, 400, 224 + 48), frame);
  // The labels in the main font (colour 250, 16-pixel box glyphs): the
  // first character of "スコア" at (352, 224) has its bottom edge on row 238.
  EXPECT_EQ(Px(&BackBuffer, 358, 238), Colour(Mode::DD32, 250));
  // The one sign (the accessory's cell (16, 48)) stands on the top row,
  // though the value that placed is on the second.
  const std::uint32_t sign = Colour(Mode::DD32, 60 + ((48 + 4) / 2) % 50);
  EXPECT_EQ(Px(&BackBuffer, 336 + 4, 224 + 4), sign);
  EXPECT_NE(Px(&BackBuffer, 336 + 4, 240 + 4), sign);
}
