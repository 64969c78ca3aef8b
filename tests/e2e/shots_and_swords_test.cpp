// Shots through the whole program: small stages of the demo's look,
// written into copies of the demo and test-played headless with the stage
// trace. A shot pattern fires as many shots as its rows ask; a trajectory
// target slot or an activation group outside its list is none.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/demo_stage_plays.h"
#include "tests/support/stage_trace.h"
#include "tests/support/testkit.h"
#include "tools/make_demo_project/demo_palette.h"

namespace fs = std::filesystem;
using namespace demostage;
using e2e::LastHp;
using e2e::ReadStageTrace;
using e2e::StageTrace;
using e2e::TraceFrame;

// Shot patterns take their parameters as stored: pattern 3 (rows across
// the screen towards the hero) fires its count times its rows, 2 x 0 and
// 2 x 60.
TEST(ShotsAndSwords, AShotPatternFiresItsCountTimesItsRows) {
  testkit::ScratchDir dir;
  std::vector<Play> plays;
  auto salvo = [](int rows) {
    return [rows](TestStage& s) {
      CharaDef& c = s.Chara(demo::kPalWalker, 12, 11, true);
      cEdShot shot;
      shot.m_byCount = 2;
      shot.m_byPattern = 3;
      shot.m_asPatternParam[0] = 0;
      shot.m_asPatternParam[1] = static_cast<std::int16_t>(rows);
      shot.m_asPatternParam[2] = 1;
      shot.m_byPatternTarget = 1;  // the hero
      shot.m_sGraphic = demo::kGfxEnemyShot;
      shot.m_sSpeed = 10;
      FlowCommand fire = Command(11, 1);
      fire.m_Shot.Create() = shot;
      c.m_vecFlows.push_back(Flow(0, {Command(1, 5), fire, StopFlow()}));
    };
  };
  plays.push_back({"rows0", salvo(0), "", 60});
  plays.push_back({"rows60", salvo(60), "", 60});
  RunPlays(dir, plays, AddQuickBlink);
  EXPECT_EQ(ReadStageTrace(plays[0].root / "trace.txt").frames.back().shots, 0);
  EXPECT_EQ(ReadStageTrace(plays[1].root / "trace.txt").frames.back().shots, 120);
}

// A stored byte that names an entry of a short list reads an entry outside
// it as none: a shot whose trajectory aims at target slot 7 (a character
// has four) flies with no target, and a character whose activation group is
// 70 (there are 60) belongs to no group. The stage plays on; nothing closes it.
TEST(ShotsAndSwords, ATargetSlotOrGroupOutsideItsListIsNone) {
  testkit::ScratchDir dir;
  std::vector<Play> plays;
  plays.push_back({"trajectory", [](TestStage& s) {
                     CharaDef& c = s.Chara(demo::kPalWalker, 12, 11, true);
                     cEdShot shot;
                     shot.m_byCount = 1;
                     shot.m_byTrajectory = 3;  // homes in on its target
                     shot.m_byTrajectoryTarget = 7;
                     shot.m_sGraphic = demo::kGfxEnemyShot;
                     shot.m_sSpeed = 10;
                     FlowCommand fire = Command(11, 1);
                     fire.m_Shot.Create() = shot;
                     c.m_vecFlows.push_back(Flow(0, {Command(1, 5), fire, StopFlow()}));
                   }, "", 60});
  plays.push_back({"group", [](TestStage& s) {
                     CharaDef& c = s.Chara(demo::kPalWalker, 12, 11, true);
                     c.m_byActivationGroupOn = 1;
                     c.m_sActivationGroup = 70;
                   }, "", 60});
  RunPlays(dir, plays, AddQuickBlink);
  const StageTrace shot = ReadStageTrace(plays[0].root / "trace.txt");
  ASSERT_FALSE(shot.frames.empty());
  EXPECT_EQ(shot.frames.back().shots, 1);
  const StageTrace group = ReadStageTrace(plays[1].root / "trace.txt");
  ASSERT_FALSE(group.frames.empty());
  EXPECT_GE(group.frames.size(), 30u) << "the stage did not play on";
  EXPECT_EQ(group.frames.back().charas.count(kEnemyId), 1u);
}

// A shot that aims once at the hero after a distance takes its aim on the
// tick that distance gives; one flying backwards (a negative speed) has a
// negative tick, which never comes: fired two blocks above the hero's head,
// it flies level, away from the hero, and never turns (aimed at once it
// would turn up, away from the hero below). Aimed at the start (distance 0)
// it turns at once.
TEST(ShotsAndSwords, AShotFlyingBackwardsNeverTakesItsAimAfterADistance) {
  testkit::ScratchDir dir;
  std::vector<Play> plays;
  auto backwards = [](int halfBlocks) {
    return [halfBlocks](TestStage& s) {
      CharaDef& c = s.Chara(demo::kPalWalker, 12, 11, true);
      cEdShot shot;
      shot.m_byCount = 1;
      shot.m_byTrajectory = 1;
      shot.m_asTrajectoryParam[0] = static_cast<std::int16_t>(halfBlocks);
      shot.m_sOffsetY = -64;
      shot.m_sGraphic = demo::kGfxEnemyShot;
      shot.m_sSpeed = -20;
      shot.m_byPassBlocks = 1;
      FlowCommand fire = Command(11, 1);
      fire.m_Shot.Create() = shot;
      c.m_vecFlows.push_back(Flow(0, {Command(1, 5), fire, StopFlow()}));
    };
  };
  plays.push_back({"after a distance", backwards(2), "", 60});
  plays.push_back({"at the start", backwards(0), "", 60});
  RunPlays(dir, plays, AddQuickBlink);
  // The shot's rise over its first ten frames in flight.
  auto rise = [](const StageTrace& t) {
    for (std::size_t i = 0; i + 10 < t.frames.size(); ++i) {
      const auto& a = t.frames[i].shotAt;
      const auto& b = t.frames[i + 10].shotAt;
      if (a.size() == 1 && b.size() == 1 && a.begin()->first == b.begin()->first)
        return a.begin()->second.second - b.begin()->second.second;
    }
    ADD_FAILURE() << "no shot flew ten frames";
    return 0.0;
  };
  EXPECT_DOUBLE_EQ(rise(ReadStageTrace(plays[0].root / "trace.txt")), 0.0) << "the backward shot took its aim";
  EXPECT_GT(rise(ReadStageTrace(plays[1].root / "trace.txt")), 1.0) << "the shot aimed at the start did not turn";
}

// The shot sheet holds graphics 0 to 119: a graphic number a flow arranges
// from a variable stops at the last of them. A shot whose graphic is set to
// 200 is drawn as one set to 119 (not left out as a number past the sheet),
// and unlike one set to 1.
TEST(ShotsAndSwords, AnArrangedShotGraphicStopsAtTheSheetsLast) {
  testkit::ScratchDir dir;
  std::vector<Play> plays;
  auto arranged = [](int value) {
    return [value](TestStage& s) {
      CharaDef& c = s.Chara(demo::kPalWalker, 12, 11, true);
      cEdShot shot;
      shot.m_byCount = 1;
      shot.m_sGraphic = demo::kGfxEnemyShot;  // speed 0: the shot stays where it leaves
      FlowCommand fire = Command(11, 1);
      fire.m_Shot.Create() = shot;
      // Flow variable A := value, then the next shot's graphic := flow variable A.
      c.m_vecFlows.push_back(
          Flow(0, {SetOwnStatus(0, value, true), Command(38, 0, {11, 0, 0, 3, 1}), fire, StopFlow()}));
    };
  };
  plays.push_back({"past", arranged(200), "", 30});
  plays.push_back({"last", arranged(119), "", 30});
  plays.push_back({"first", arranged(1), "", 30});
  RunPlays(dir, plays);
  for (const Play& p : plays) {
    const StageTrace t = ReadStageTrace(p.root / "trace.txt");
    ASSERT_FALSE(t.frames.empty()) << p.name;
    EXPECT_EQ(t.frames.back().shots, 1) << p.name;
  }
  const auto frame = [](const Play& p) { return testkit::ReadFile(p.root / "last.bmp"); };
  EXPECT_TRUE(frame(plays[0]) == frame(plays[1])) << "the shot arranged to 200 is not drawn as graphic 119";
  EXPECT_FALSE(frame(plays[1]) == frame(plays[2])) << "the arranged graphic is not what is drawn";
}
