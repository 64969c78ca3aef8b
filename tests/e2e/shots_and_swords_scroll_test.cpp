// A sword on a scrolling stage through the running player: the sword's
// place beside its owner adds the view's scroll with its fraction, so on an
// automatic scroll of half a pixel a frame the sword stays at its place on
// every frame (a scroll-synchronised sword on a horizontal scroll, any sword
// on a vertical one).
#include <gtest/gtest.h>

#include <climits>

#include "tests/support/drawing_project.h"
#include "tests/support/player_runs.h"
#include "tests/support/room_project.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

// The sword's pictures: 24 x 8 in palette colour 230.
constexpr int kSwordW = 24, kSwordH = 8, kSwordColour = 230;

// Sword type 1: one frame in front of its owner, lasting ten seconds.
void AddSword(ProjectDatabase& db) {
  db.m_vecSwordType.resize(2);
  SwordType& t = db.m_vecSwordType.At(1);
  t.m_strFileLeft = "bmp\\SwordL.bmp";
  t.m_strFileRight = "bmp\\SwordR.bmp";
  SwordFrame& f = t.m_vecFrames.At(0);
  f.m_nWidth = kSwordW;
  f.m_nHeight = kSwordH;
  f.m_nTime = 100;
  f.m_nPlacement = 0;
}

// A stage of game speed 1 whose view scrolls by itself half a pixel a frame
// (to the right, or down), the hero facing right swinging sword type 1 at
// once (scroll-synchronised when asked).
StageRecord SwordStage(bool vertical, bool scrollSync) {
  StageRecord st = roomproject::Room(vertical ? 20 : 60, 3);
  st.m_nStartCaption1 = st.m_nStartCaption2 = 0;
  st.m_nShowStatus = 0;
  st.m_nGameSpeed = 1;
  if (vertical) {
    st.m_nHeight = 30;
    st.m_nScrollLimitBottom = 29;
    st.m_nAutoScrollY = 1;
    st.m_nAutoScrollSpeedY = 5;
  } else {
    st.m_nAutoScrollX = 1;
    st.m_nAutoScrollSpeedX = 5;
  }
  CharaDef& hero = roomproject::HeroOf(st);
  hero.m_byDir = 1;
  FlowCommand swing = roomproject::Cmd(12, {});
  cEdShot& shot = swing.m_Shot.Create();
  shot.m_byTrajectory = 1;
  shot.m_byScale = 1;
  shot.m_byScrollSync = scrollSync ? 1 : 0;
  hero.m_vecFlows.push_back(roomproject::Flow(roomproject::kTrigAlways, {swing, roomproject::Cmd(roomproject::kWait, {}, "", 200)}));
  return st;
}

// The top-left corner of the pixels of a colour above the floor row (the
// test play's notice is written over the floor); INT_MAX when none.
std::pair<int, int> TopLeftOf(const e2e::Frame& f, std::uint32_t colour) {
  std::pair<int, int> at{INT_MAX, INT_MAX};
  for (int y = 0; y < 448; ++y)
    for (int x = 0; x < f.width; ++x)
      if (f.At(x, y) == colour) {
        at.first = std::min(at.first, x);
        at.second = std::min(at.second, y);
      }
  return at;
}

// Two runs a frame apart (the scroll at a whole and at a half pixel) for each
// scroll. In front of an owner facing right the sword's left is the owner's
// right + 1 and its top the owner's top + 32 / 2 - 8 / 2; a flying object's
// top on a view that scrolls vertically is one row lower (its screen top is
// the whole part of its place less the scroll, + 1).
TEST(ShotsAndSwords, ASwordKeepsItsPlaceOnAFractionalOrVerticalScroll) {
  testkit::ScratchDir dir;
  struct Case {
    const char* name;
    bool vertical, scrollSync;
    int dy;  // the sword's top below the owner's
  };
  const Case cases[] = {
      {"horizontal scroll, synchronised", false, true, 12},
      {"vertical scroll", true, false, 13},
  };
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
  for (const Case& c : cases) {
    for (int frames : {60, 61}) {
      roots.push_back(dir / (std::string(c.vertical ? "v" : "h") + std::to_string(frames)));
      drawtest::DrawingOptions o;
      o.editDatabase = AddSword;
      drawtest::WriteDrawingProject(roots.back(), "Direct3D=0\nWindowMode=1\nBpp=32\nShowFps=0\nExit\n", o);
      for (const char* side : {"SwordL.bmp", "SwordR.bmp"})
        drawtest::Write(roots.back() / "bmp" / side, drawtest::Bmp8(kSwordW, kSwordH, [](int, int) { return kSwordColour; }));
      roomproject::SaveStage(roots.back(), SwordStage(c.vertical, c.scrollSync), "data\\levx\\sword.levx_001");
      runs.push_back(e2e::TracedRun(kPlayer, roots.back(), "", frames,
                                    {"--dump-frame", (roots.back() / "frame.bmp").string(), "data/levx/sword.levx"}));
    }
  }
  const auto results = e2e::RunAll(runs, 4);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Case& c = cases[i / 2];
    SCOPED_TRACE(std::string(c.name) + ", " + roots[i].filename().string());
    e2e::ExpectCleanRun(roots[i], results[i]);
    e2e::Frame f;
    ASSERT_TRUE(e2e::LoadFrame(roots[i] / "frame.bmp", f));
    // The hero's body is framed in colour 200 from column 4 and row 2 of its cell.
    const auto body = TopLeftOf(f, drawtest::MiniColour(200));
    const auto sword = TopLeftOf(f, drawtest::MiniColour(kSwordColour));
    ASSERT_NE(body.first, INT_MAX);
    ASSERT_NE(sword.first, INT_MAX);
    const int left = body.first - 4, top = body.second - 2;
    // The view has moved on: the hero stands at column 3 on row 13.
    if (c.vertical) EXPECT_LT(top, 13 * 32);
    else EXPECT_LT(left, 3 * 32);
    EXPECT_EQ(sword.first, left + 32);
    EXPECT_EQ(sword.second, top + c.dy);
  }
}

}  // namespace
