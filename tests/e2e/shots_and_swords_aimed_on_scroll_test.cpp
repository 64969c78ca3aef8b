// An aimed shot at a hero carried by a view that scrolls by itself, through
// the running player: the aim works out where the two meet and the shot
// flies at the speed that takes it there, its range counted at that speed;
// with a still view the same shot flies at its own speed.
#include <gtest/gtest.h>

#include <cmath>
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

constexpr int kShot = 11, kSetTarget = 21;
constexpr int kHeroHp = 10;
constexpr double kOwnSpeed = 3.0;  // speed 30: 3 pixels a frame

struct Firing {
  const char* name;
  int pattern;
  bool rotateEmit;  // the rotated placement that turns the point it fires from
  bool scroll;
  int range;  // half blocks; 0 unlimited
};

// A room 60 blocks wide whose view scrolls by itself 2 pixels a frame (or
// stands still), the hero carried by it on column 3; an enemy of another
// kind flying on column 12, row 5 (carried too) takes the hero as its
// target and, a third of a second in, fires one aimed shot of speed 30 and
// power 1 that the scroll does not carry.
StageRecord AimStage(const Firing& f) {
  StageRecord st = QuietRoom(60, 3);
  if (f.scroll) {
    st.m_nAutoScrollX = 1;
    st.m_nAutoScrollSpeedX = 20;
  }
  HeroOf(st).m_byScrollSync = 1;
  HeroOf(st).m_nMaxHp = kHeroHp;
  FlowCommand fire = Cmd(kShot, {}, "", 1);
  cEdShot& s = fire.m_Shot.Create();
  s.m_byCount = 1;
  s.m_byPattern = static_cast<std::uint8_t>(f.pattern);
  s.m_byRotateEmit = f.rotateEmit ? 1 : 0;
  s.m_byAimed = 1;
  s.m_byTargetSlot = 0;
  s.m_sSpeed = static_cast<std::int16_t>(kOwnSpeed * 10);
  s.m_sGraphic = 1;
  s.m_nPower = 1;
  s.m_byPassBlocks = 1;
  s.m_byScrollSync = 0;
  if (f.range) {
    s.m_byLimitedRange = 1;
    s.m_sRange = static_cast<std::int16_t>(f.range);
  }
  CharaDef e = Stander(12, {Cmd(kSetTarget, std::vector<std::int32_t>(17, 0)), Cmd(kWait, {}, "", 3), fire});
  e.m_sY = 5;
  e.m_byMoveType = 1;
  e.m_byScrollSync = 1;
  e.m_byKind = 2;  // its shots take its kind, which the hero's is not
  st.m_vecPlacedCharas.push_back(e);
  return st;
}

double Distance(std::pair<double, double> a, std::pair<double, double> b) {
  return std::hypot(a.first - b.first, a.second - b.second);
}

// The shot's flight, frame by frame: where it is (its only shot, id 0) and
// the hero's hit points, over the frames of play from its first to the one
// after its last.
struct Flight {
  std::vector<std::pair<double, double>> at;
  std::vector<int> hp;
  int heroHpAfter = -1;  // on the first frame without the shot
  double heroXAfter = 0, lastHeroX = 0;
};

Flight FlightOf(const fs::path& trace) {
  Flight fl;
  for (const e2e::TraceFrame& f : e2e::ReadStageTrace(trace).frames) {
    if (f.state != 2) continue;
    auto it = f.shotAt.find(0);
    if (it != f.shotAt.end()) {
      fl.at.push_back(it->second);
      fl.hp.push_back(f.heroHp);
      fl.lastHeroX = f.heroX;
    } else if (!fl.at.empty() && fl.heroHpAfter < 0) {
      fl.heroHpAfter = f.heroHp;
      fl.heroXAfter = f.heroX;
    }
  }
  return fl;
}

// Each firing with the view scrolling and standing still. With the scroll
// the aim leads the carried hero: the shot flies a straight line at one
// speed above its own (the speed that meets the hero along the aim's
// angle) and meets the hero, which loses a hit point as the shot goes. A
// range of 12 half blocks (192 pixels less the shot's 16) ends where that
// speed carries the shot, short of the hero. With the view still, the shot
// flies at its own 3 pixels a frame and meets the hero too.
TEST(ShotsAndSwords, AnAimedShotAtAHeroCarriedByTheScrollFliesAtTheSpeedThatMeetsIt) {
  testkit::ScratchDir dir;
  const Firing firings[] = {
      {"column, scrolling", 0, false, true, 0},
      {"column, still", 0, false, false, 0},
      {"stack, scrolling", 1, false, true, 0},
      {"stack, still", 1, false, false, 0},
      {"fan, scrolling", 2, false, true, 0},
      {"fan, still", 2, false, false, 0},
      {"column from a turned point, scrolling", 0, true, true, 0},
      {"column from a turned point, still", 0, true, false, 0},
      {"column with a range, scrolling", 0, false, true, 12},
  };
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
  for (const Firing& f : firings) {
    roots.push_back(dir / ("aim" + std::to_string(roots.size())));
    WriteProject(roots.back(), {});
    SaveStage(roots.back(), AimStage(f), "data\\levx\\Aim.levx_001");
    runs.push_back(e2e::StageFileRun(roots.back(), "data/levx/Aim.levx", 160));
  }
  const auto results = e2e::RunAll(runs, 4);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Firing& f = firings[i];
    SCOPED_TRACE(f.name);
    e2e::ExpectCleanRun(roots[i], results[i]);
    const Flight fl = FlightOf(roots[i] / "stage-trace.txt");
    ASSERT_GE(fl.at.size(), 10u) << "the shot flew fewer than 10 frames";
    // One speed over the whole flight, on one line.
    const double speed = Distance(fl.at[1], fl.at[0]);
    std::ostringstream steps;
    bool even = true;
    for (std::size_t k = 1; k < fl.at.size(); ++k) {
      const double d = Distance(fl.at[k], fl.at[k - 1]);
      steps << d << " ";
      even = even && std::fabs(d - speed) < 0.01;
    }
    EXPECT_TRUE(even) << "pixels a frame: " << steps.str();
    const double line = Distance(fl.at.back(), fl.at.front()) / (speed * static_cast<double>(fl.at.size() - 1));
    EXPECT_NEAR(line, 1.0, 1e-3) << "the shot turned on its way";
    if (f.scroll) EXPECT_GT(speed, kOwnSpeed + 1.0) << "pixels a frame";
    else EXPECT_NEAR(speed, kOwnSpeed, 1e-3) << "pixels a frame";
    for (int hp : fl.hp) EXPECT_EQ(hp, kHeroHp) << "the hero was hit while the shot flew";
    if (f.range) {
      // The range runs out after (range x 16 - 16) / speed of its steps,
      // the pixels the shot then covers at the speed it flies.
      const double reach = f.range * 16 - 16;
      const double flown = Distance(fl.at.back(), fl.at.front()) + speed;
      EXPECT_NEAR(flown, reach, speed) << "the shot flew " << fl.at.size() << " frames at " << speed
                                       << " pixels a frame";
      EXPECT_EQ(fl.heroHpAfter, kHeroHp) << "the range should end short of the hero";
    } else {
      EXPECT_EQ(fl.heroHpAfter, kHeroHp - 1) << "the shot missed the hero: it ended at (" << fl.at.back().first
                                             << ", " << fl.at.back().second << "), the hero at x "
                                             << fl.lastHeroX;
    }
  }
}

}  // namespace
