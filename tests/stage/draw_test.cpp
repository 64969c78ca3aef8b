// Drawing of a stage on the software back-ends: character draw modes,
// gauges, mirrored cells, own bitmaps with bad settings, the sight mask, and
// a whole stage frame compared with reviewed golden frames.
#include <gtest/gtest.h>

#include <memory>

#include "gfx/font.h"
#include "gfx/gfx.h"
#include "platform/fs.h"
#include "project/project_database.h"
#include "tests/support/box_glyphs.h"
#include "tests/support/gfx_golden.h"
#include "tests/support/gfx_modes.h"
#include "tests/support/stage_draw_rig.h"
#include "tests/support/stage_scene_rig.h"
#include "tests/support/testkit.h"

using namespace gfxtest;
using testkit::SceneRig;

using namespace stagedraw;

TEST(CharaDraw, EveryDrawModeDrawsAndAFinishedEffectReturnsToPlain) {
  DrawRig d(Mode::DD32, {"....", "....", "....", "H.E.", "####"});
  ASSERT_TRUE(d.session.Ok());
  ASSERT_GT(d.rig.StepUntil(2), 0);
  PlacedChara& e = d.rig.FirstChara();
  // The checked square starts 8 px left of and above the cell and is 48 px wide, so effects that
  // draw beyond the 32 px cell are caught too.
  const int x = e.m_rcScreen[0], y = e.m_rcScreen[1];
  // DDFill with palette index 16 gives this colour, so any pixel of another colour counts as
  // drawn.
  const std::uint32_t black = Colour(Mode::DD32, 16);
  for (int kind = 0; kind <= 16; ++kind) {
    // Each kind 0 to 16 runs as effect id 1, and the last argument 1 draws without advancing it,
    // so the id must survive every draw.
    e.m_Effect = CharaEffectState{1, kind, 6.0, 2, 2, 4, 0, 0};
    DDFill(&BackBuffer, 16);
    d.s().DrawCharaFrame(&BackBuffer, e, 1);
    const int changed = CountNot(&BackBuffer, x - 8, y - 8, 48, 48, black);
    // Blink and translucency show nothing or the plain frame by their toggle; all others draw.
    if (kind == 6) EXPECT_EQ(changed, 0) << kind;
    else EXPECT_GT(changed, 0) << "mode " << kind;
    EXPECT_EQ(e.m_Effect.id, 1) << "frozen drawing never ends an effect";
  }
  // Advancing: the runner (here: no flow engine, so finished at once) ends the blink.
  e.m_Effect = CharaEffectState{1, 6, 0, 1, 0, 0, 0, 0};
  // With the advance flag 0 the finished blink is cleared (id 0), and the next draw is plain and
  // fills part of the 32 by 32 cell.
  d.s().DrawCharaFrame(&BackBuffer, e, 0);
  EXPECT_EQ(e.m_Effect.id, 0);
  DDFill(&BackBuffer, 16);
  d.s().DrawCharaFrame(&BackBuffer, e, 0);
  EXPECT_GT(CountNot(&BackBuffer, x, y, 32, 32, black), 0);
}

TEST(CharaDraw, FacingRightTakesTheMirroredCell) {
  DrawRig d(Mode::DD32, {"....", "....", "....", "H...", "####"});
  ASSERT_TRUE(d.session.Ok());
  ASSERT_GT(d.rig.StepUntil(2), 0);
  Hero& h = d.rig.hero();
  for (int dir : {0, 1}) {
    h.m_nDir = dir;
    DDFill(&BackBuffer, 16);
    d.s().DrawCharaFrame(&BackBuffer, h, 1);
    const int x = h.m_rcScreen[0], y = h.m_rcScreen[1];
    // Sampled 8 px in and 16 px down, inside the cell's left half.
    const std::uint32_t left = Px(&BackBuffer, x + 8, y + 16);
    // The left half of the cell is of the 40s, the right of the 80s; mirrored they swap.
    bool leftIsLow = false;
    // Any palette index from 40 to 45 counts as the low set: facing left (0) must show it on the
    // left, facing right must not.
    for (int c = 40; c < 46; ++c) leftIsLow = leftIsLow || left == Colour(Mode::DD32, c);
    EXPECT_EQ(leftIsLow, dir == 0) << dir;
  }
}

TEST(CharaDraw, GaugeShowsTheLossAndDisappears) {
  DrawRig d(Mode::DD32, {"....", "....", "....", "H.E.", "####"});
  ASSERT_TRUE(d.session.Ok());
  ASSERT_GT(d.rig.StepUntil(2), 0);
  PlacedChara& e = d.rig.FirstChara();
  e.m_nHp = 10;
  e.ChangeHp(-5, 0, 1);
  // Losing 5 of 10 HP leaves half of the 50 px gauge, 25 px.
  ASSERT_EQ(e.m_HpGauge.length, 25);
  DDFill(&BackBuffer, 16);
  d.s().DrawGauge(&BackBuffer, e, e.m_HpGauge, 0);
  // The gauge is 50 px wide, centred over the character and 3 rows above its top; with 25 px
  // filled, x + 10 lies in the fill and x + 30 in the loss part.
  const int gx = e.m_rcScreen[0] + e.m_nDrawW / 2 - 25, gy = e.m_rcScreen[1] - 3;
  // Worked: 214 / 2 = 107, 107 % 50 = 7, index 67; the fill below is 65 or 66.
  EXPECT_EQ(Px(&BackBuffer, gx + 30, gy), Colour(Mode::DD32, 60 + (214 / 2) % 50));  // the loss part
  const std::uint32_t filled = Px(&BackBuffer, gx + 10, gy);
  EXPECT_TRUE(filled == Colour(Mode::DD32, 60 + (210 / 2) % 50) || filled == Colour(Mode::DD32, 60 + (212 / 2) % 50));
  // Each draw with flag 0 runs the gauge timer down; once it is at or below zero the gauge draws
  // nothing.
  for (int i = 0; i < 200; ++i) d.s().DrawGauge(&BackBuffer, e, e.m_HpGauge, 0);
  EXPECT_LE(e.m_HpGauge.timer, 0);
  DDFill(&BackBuffer, 16);
  d.s().DrawGauge(&BackBuffer, e, e.m_HpGauge, 0);
  EXPECT_EQ(CountNot(&BackBuffer, gx, gy, 50, 2, Colour(Mode::DD32, 16)), 0);
}

TEST(CharaDraw, BadOwnBitmapsAndGraphicsDrawNothing) {
  DrawRig d(Mode::DD32, {"....", "....", "....", "H.E.", "####"});
  ASSERT_TRUE(d.session.Ok());
  // The project database is global, so the list is saved here and restored at the end for the
  // other tests.
  const auto saved = g_ProjectDatabase.m_vecBmpCharaExc;
  WritePic("bmp/narrow.bmp", 16, 64, [](int, int) { return 90; });
  WritePic("bmp/own.bmp", 64, 64, [](int, int) { return 91; });
  auto& list = g_ProjectDatabase.m_vecBmpCharaExc;
  // Entries 1 to 4 each carry one bad setting; entry 0 is left as it is.
  list.resize(5);
  list[1].m_bCellSize = 1, list[1].m_nCellSize = 0, list[1].m_strFile = "bmp\\own.bmp";  // cell size 0
  list[2].m_bCellSize = 0, list[2].m_strFile = "bmp\\missing.bmp";                      // no picture
  list[3].m_bCellSize = 0, list[3].m_strFile = "bmp\\narrow.bmp";                       // narrower than a cell
  list[4].m_bCellSize = 0, list[4].m_strFile = "..\\..\\etc\\passwd";                   // outside the folder
  d.s().LoadStageBitmaps();
  ASSERT_GT(d.rig.StepUntil(2), 0);
  PlacedChara& e = d.rig.FirstChara();
  const std::uint32_t black = Colour(Mode::DD32, 16);
  struct Case {
    int kind, graphic;
  } cases[] = {{4, 1}, {4, 2}, {4, 3}, {4, 4}, {4, 0}, {4, 500}, {1, 500}, {1, -3}, {3, -1}};
  for (const Case& c : cases) {
    e.m_Def.m_byGraphicKind = static_cast<std::int8_t>(c.kind);
    e.m_Def.m_sGraphic = static_cast<std::int16_t>(c.graphic);
    DDFill(&BackBuffer, 16);
    d.s().DrawCharaFrame(&BackBuffer, e, 0);
    EXPECT_EQ(CountNot(&BackBuffer, 0, 0, 640, 480, black), 0) << c.kind << " " << c.graphic;
  }
  const auto lines = testkit::ReportLines();
  int failures = 0;
  // Failed loads are counted by report lines that mention bmp; at least two of the bad files must
  // be reported.
  for (const auto& l : lines) failures += l.find("bmp") != std::string::npos;
  EXPECT_GE(failures, 2);
  list = saved;
}

// A hidden block is not drawn, but its appearance condition is still tested
// while it is in view, as for a shown block: a condition that holds once
// keeps the block for the rest of the stage.
TEST(StageDraw, HiddenBlockInViewStillLatchesItsCondition) {
  DrawRig d(Mode::DD32, {"..........", "..........", "......#...", "...H......", "##########"});
  ASSERT_TRUE(d.session.Ok());
  d.rig.StepUntil(2);
  // Map cell (6, 2), behind the ten-cell margin of the block map.
  BlockCell& cell = d.s().Cell(d.s().CellIndex(16, 12));
  ASSERT_NE(cell.m_sGraphic, 0);
  cell.m_byHidden = 1;
  cell.m_byCondOnce = 1;
  cell.m_nMet = 0;
  cell.m_vecConditions.emplace_back();  // the rig's conditions hold
  d.rig.Steps(1);
  EXPECT_EQ(cell.m_nMet, 1);
}

TEST(StageResources, SightMaskSizesAreClamped) {
  DrawRig d(Mode::DD32, {"....", "....", "....", "H...", "####"});
  ASSERT_TRUE(d.session.Ok());
  struct Case {
    int sight, shape, w, h;
    bool window;
  } cases[] = {{40, 1, 1360, 1040, true}, {40, 3, 1360, 1040, true}, {0, 1, 1280, 960, false},
               {-40, 1, 1280, 960, false}, {999999, 2, 2880, 2560, true}};
  for (const Case& c : cases) {
    ASSERT_TRUE(d.s().BuildSightMask(c.sight, c.shape));
    // The built mask is read back from picture record 66.
    DDSURFACEDATA* a = d.s().Pic(66);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->nWidth, c.w);
    EXPECT_EQ(a->nHeight, c.h);
    // The corner keeps the fill colour; the centre differs from it only when a window is cut.
    EXPECT_EQ(Px(a, 0, 0), Colour(Mode::DD32, 16));
    EXPECT_EQ(Px(a, c.w / 2, c.h / 2) != Colour(Mode::DD32, 16), c.window) << c.sight;
  }
}

namespace {
// A message window of the flows, drawn with the main font.
class TestWindow : public StageMessage {
 public:
  explicit TestWindow(Font* f) : m_font(f) {}
  // Called with a null surface it draws nothing.
  int Draw(DDSURFACEDATA* dst, int) override {
    if (dst) m_font->DrawTextWindow(dst, 120, 330, 400, 48, "HELLO, STAGE", 8);
    return 0;
  }
  Font* m_font;
};

platform::video::Frame DrawWholeStage(Mode mode) {
  DrawRig d(mode, {"..........................",
                   "..........................",
                   "..........................",
                   "..........................",
                   "..........................",
                   "..........................",
                   "..........................",
                   "..........#...............",
                   "...H...I.........E........",
                   "......#####....###........",
                   "##########################",
                   "##########################"});
  // When the back-end session cannot start nothing is drawn and an empty frame comes back.
  if (!d.session.Ok()) return {};
  StageRecord& st = d.rig.stage;
  st.m_nTimeLimitOn = 1;
  st.m_nTimeLimit = 120;
  ResizeLayerList(st.m_vecLayers, 1);
  st.m_vecLayers[0].m_nVisible = 1;
  st.m_vecLayers[0].m_nFillColor = 0;
  st.m_vecLayers[0].m_strPicture = "bmp\\back.bmp";
  // Index 1 - 1 = 0, the same single layer that holds the background picture.
  st.m_vecLayers[1 - 1].m_dRateX = 0.5;
  auto& bar = d.rig.sys.m_vecStatusBar;
  bar.resize(5);
  // All five items are shown with a 4-wide value and the label SC; only item 1 has no icon.
  for (int i = 0; i < 5; ++i) {
    bar[std::size_t(i)].m_bShow = 1;
    bar[std::size_t(i)].m_bIcon = i != 1;
    bar[std::size_t(i)].m_nValueWidth = 4;
    bar[std::size_t(i)].m_strLabel = "SC";
  }
  d.rig.progress.m_nLivesAtEntry = 4;
  d.rig.StepUntil(2);
  d.rig.Steps(20);
  PlacedChara& e = d.rig.FirstChara();
  // The enemy fires one shot of graphic 3 so the frame contains a shot; it must still exist after
  // the three steps below.
  cEdShot shot;
  shot.m_sGraphic = 3;
  shot.m_byCount = 1;
  shot.m_sLifeTime = 50;
  shot.m_sRange = 40;
  shot.m_sSpeed = 30;
  d.s().FireShots(e, kCmdShot, shot);
  // Losing 4 of 10 HP puts the hero's gauge on screen.
  d.rig.hero().m_nHp = 10;
  d.rig.hero().ChangeHp(-4, 0, 1);
  // The window goes into the scene's message list, so the scene draws it with the rest of the
  // frame.
  d.s().m_Messages.push_back(std::make_unique<TestWindow>(&d.font));
  d.rig.Steps(3);
  EXPECT_FALSE(d.s().m_Shots.empty());
  return d.session.Present();
}
}  // namespace

TEST(StageDraw, WholeStageFrameMatchesTheGoldenPerBackEnd) {
  // Each back-end has its own golden frame, named stage_frame_ plus the mode name.
  for (Mode m : {Mode::DD32, Mode::D3D32}) {
    const platform::video::Frame f = DrawWholeStage(m);
    ASSERT_EQ(f.width, 640);
    ASSERT_EQ(f.height, 480);
    EXPECT_TRUE(MatchesGolden(f, std::string("stage_frame_") + ModeName(m)));
  }
}
