// The hero at the edge of a view that scrolls by itself, through the
// running player: the edge pushes it on by the scroll's own step every
// frame, and it is drawn at the same place on the screen on every frame.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/player_runs.h"
#include "tests/support/room_project.h"
#include "tests/support/stage_trace.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using namespace roomproject;

namespace {

struct Edge {
  const char* name;
  bool flying, vertical;
};

// A room whose view scrolls by itself one pixel a frame, to the right (60
// blocks wide) or down (60 blocks high, the hero then starting on row 1),
// with a hero that the scroll does not carry standing (or flying) near the
// left edge on column 1: the view's left (top) edge reaches it after some
// 40 frames and pushes it on from then on.
StageRecord EdgeStage(const Edge& e) {
  StageRecord st = QuietRoom(60, 1);
  if (e.vertical) {
    st.m_nHeight = 60;
    st.m_nScrollLimitBottom = 59;
    st.m_nAutoScrollY = 1;
    st.m_nAutoScrollSpeedY = 10;
    HeroOf(st).m_sY = 1;
  } else {
    st.m_nAutoScrollX = 1;
    st.m_nAutoScrollSpeedX = 10;
  }
  HeroOf(st).m_byMoveType = e.flying ? 1 : 0;
  HeroOf(st).m_byScrollSync = 0;
  return st;
}

// On the axis of the scroll, from the first frame the edge moved the hero
// on: its place grows by exactly one pixel every frame and its drawn
// left (top) on the screen stays where it was on that frame.
TEST(MotionAndWarps, TheHeroAtTheEdgeOfAScrollingViewMovesWithItAndStandsStillOnTheScreen) {
  testkit::ScratchDir dir;
  const Edge edges[] = {
      {"walking, left edge", false, false},
      {"flying, left edge", true, false},
      {"flying, top edge", true, true},
  };
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
  for (const Edge& e : edges) {
    roots.push_back(dir / ("edge" + std::to_string(roots.size())));
    WriteProject(roots.back(), {});
    SaveStage(roots.back(), EdgeStage(e), "data\\levx\\Edge.levx_001");
    runs.push_back(e2e::StageFileRun(roots.back(), "data/levx/Edge.levx", 130));
  }
  const auto results = e2e::RunAll(runs, 3);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Edge& e = edges[i];
    SCOPED_TRACE(e.name);
    e2e::ExpectCleanRun(roots[i], results[i]);
    std::vector<e2e::TraceFrame> frames;
    for (const e2e::TraceFrame& f : e2e::ReadStageTrace(roots[i] / "stage-trace.txt").frames)
      if (f.state == 2) frames.push_back(f);
    ASSERT_GT(frames.size(), 100u);
    auto place = [&](const e2e::TraceFrame& f) { return e.vertical ? f.heroY : f.heroX; };
    auto drawn = [&](const e2e::TraceFrame& f) { return e.vertical ? f.heroTop : f.heroLeft; };
    std::size_t first = 1;
    while (first < frames.size() && place(frames[first]) == place(frames[0])) ++first;
    ASSERT_LT(first, 60u) << "the edge never reached the hero";
    std::ostringstream seen;
    bool steady = true;
    for (std::size_t f = first + 1; f < frames.size(); ++f) {
      const double step = place(frames[f]) - place(frames[f - 1]);
      seen << step << "/" << drawn(frames[f]) << " ";
      steady = steady && step == 1.0 && drawn(frames[f]) == drawn(frames[first]);
    }
    EXPECT_TRUE(steady) << "steps a frame / drawn " << (e.vertical ? "top" : "left") << " from frame "
                        << frames[first].frame << " (drawn at " << drawn(frames[first]) << "): " << seen.str();
  }
}

}  // namespace
