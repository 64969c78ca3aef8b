// The start a stage clear asks for the next stage, through the whole program
// on small projects written here (the trace's set-up lines give where each
// set-up put the hero, and the slot what it keeps): the chain's next stage,
// its retries and a continue into it start there; a stage entered from the
// world map, and the clearing stage played again from its result screen,
// start at their own placed hero; a start outside the next stage is placed
// as stored and held by the hero's own bounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/player_runs.h"
#include "tests/support/room_project.h"
#include "tests/support/run_trace.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using namespace roomproject;

namespace {

// A stage clear to the next number that asks the next stage to start at
// (x, y) facing right, saving the game after the clear.
std::vector<std::int32_t> ClearWithStart(int x, int y) {
  std::vector<std::int32_t> p = ClearToNext(1);
  p[5] = 1;
  p[6] = x;
  p[7] = y;
  p[8] = 1;
  return p;
}

// The chain on the map's point right of the start, and B on the
// point left of it. A-1 (its hero at column 5) clears half a second in and
// asks A-2 to start at (15, 13); its result screen waits for button 1.
// A-2's hero (column 3) falls to 0 HP a second in; B is a room whose hero
// stands at column 3. Story play offers the retry choice after a miss, and
// Space pauses.
void WriteChainGame(const fs::path& root) {
  WriteProject(root, {{1, "A-1.levx"}, {-1, "B.levx"}}, kWindowIni, 1);
  e2e::ChangeSystemData(root, [](SystemData& sys) { sys.m_bSpacePause = 1; });
  StageRecord one = QuietRoom(20, 5);
  one.m_nClearCaption = 0;
  one.m_nEndMode = 0;
  HeroOf(one).m_vecFlows.push_back(
      Flow(kTrigAlways, {Cmd(kWait, {}, "", 5), Cmd(kStageClear, ClearWithStart(15, 13)), EndThisFlow()}));
  SaveStage(root, one, "data\\levx\\A-1.levx_001");
  StageRecord two = QuietRoom(20, 3);
  HeroOf(two).m_vecFlows.push_back(Flow(kTrigAlways, {Cmd(kWait, {}, "", 10), Cmd(kRunCode, {}, "hp = 0"), EndThisFlow()}));
  SaveStage(root, two, "data\\levx\\A-2.levx_001");
  SaveStage(root, QuietRoom(20, 3), "data\\levx\\B.levx_001");
}

// Where a set-up put the hero: "x,y,facing".
std::string HeroAt(const std::string& setup) { return e2e::Field(setup, "hero"); }

// The hero of a room at column c of row 13, facing left, as the set-up
// places it; facing right at the start A-1's clear asks for.
std::string PlacedAt(int c) { return std::to_string((c + 10) * 32 + 8) + ".5,744.0,0"; }
const std::string kAsked = "808.5,744.0,1";

struct Expected {
  const char* file;
  std::string hero;
};

void ExpectSetups(const fs::path& root, const std::vector<Expected>& expected) {
  const auto setups = e2e::Setups(root);
  ASSERT_EQ(setups.size(), expected.size()) << e2e::TraceSummary(root);
  for (std::size_t i = 0; i < setups.size(); ++i) {
    SCOPED_TRACE(setups[i]);
    EXPECT_EQ(e2e::Field(setups[i], "file"), std::string("data\\levx\\") + expected[i].file + ".levx_001");
    EXPECT_EQ(HeroAt(setups[i]), expected[i].hero) << "set-up " << i + 1;
  }
}

}  // namespace

// Story play: A-1 cleared to A-2 saves the game inside A-2, which starts at
// the asked cell. Continued from that slot, A-2 starts there again, and so
// does its retry after a miss; the retry choice's map row then leaves the
// chain for the map, whose automatic save keeps no asked start, and B
// entered from the map starts at its own hero.
TEST(StageStates, AStartAskedByAClearIsTheNextStagesOnly) {
  testkit::ScratchDir dir;
  const fs::path root = dir / "chain";
  WriteChainGame(root);
  e2e::KeyPlan first = e2e::NewGameIntoTheStage();
  first.At(400).Press("Z");
  e2e::RunAllClean({root}, {e2e::PlayerRun(root, first.Text(), 560)});
  ExpectSetups(root, {{"A-1", PlacedAt(5)}, {"A-2", kAsked}});
  UseProjectSettings();
  ProgressData slot;
  ASSERT_TRUE(LoadRecord(root, slot, "user_data\\story\\Story01.dat"));
  ASSERT_EQ(slot.m_nInStage, 1);
  ASSERT_EQ(slot.m_nNextEntryPending, 1);

  // Continue, slot 1; a miss, Retry; a miss, the map; B on the map's left.
  fs::remove(root / "trace.txt");
  e2e::KeyPlan plan;
  plan.At(60).Press("DOWN").Press("Z", 40).Press("Z");
  plan.At(400).Press("Z");
  plan.At(700).Press("DOWN").Press("Z", 150);
  plan.Press("LEFT", 20).Press("Z").Press("UP").Press("Z");
  e2e::RunAllClean({root}, {e2e::PlayerRun(root, plan.Text(), plan.Frame() + 60)});
  ExpectSetups(root, {{"A-2", kAsked}, {"A-2", kAsked}, {"B", PlacedAt(3)}});
  ASSERT_TRUE(LoadRecord(root, slot, "user_data\\story\\Story01.dat"));
  EXPECT_EQ(slot.m_nInStage, 0);
  EXPECT_EQ(slot.m_nNextEntryPending, 0) << "the map's save kept the start A-1 asked for";
}

// Free play of A-1: cleared, paused on its result screen and retried, A-1
// starts at its own hero; cleared again, the chain's A-2 starts at the asked
// cell, and so does its retry after a miss.
TEST(StageStates, AStageRetriedFromItsResultStartsAtItsOwnHero) {
  testkit::ScratchDir dir;
  const fs::path root = dir / "free";
  WriteChainGame(root);
  e2e::KeyPlan after;
  after.At(120).Press("SPACE").Press("DOWN").Press("Z").At(260).Press("Z");
  e2e::RunAllClean({root}, {e2e::PlayerRun(root, e2e::FreePlayKeys(0, after.Text()), 700)});
  ExpectSetups(root, {{"A-1", PlacedAt(5)}, {"A-1", PlacedAt(5)}, {"A-2", kAsked}, {"A-2", kAsked}});
}

// X-1 asks X-2, 50 blocks wide, to start at (55, -2), outside it: the hero
// is placed at that cell and held by its own bounds, at x 1904 (the right
// bound, 60 × 32, less its width) and y 320 (the top bound).
TEST(StageStates, AStartOutsideTheStageIsPlacedAsStored) {
  testkit::ScratchDir dir;
  const fs::path root = dir / "outside";
  WriteProject(root);
  StageRecord one = QuietRoom(20, 5);
  one.m_nClearCaption = 0;
  one.m_nEndMode = 1;
  HeroOf(one).m_vecFlows.push_back(
      Flow(kTrigAlways, {Cmd(kWait, {}, "", 5), Cmd(kStageClear, ClearWithStart(55, -2)), EndThisFlow()}));
  SaveStage(root, one, "data\\levx\\X-1.levx_001");
  SaveStage(root, QuietRoom(50, 3), "data\\levx\\X-2.levx_001");
  e2e::RunAllClean({root}, {e2e::PlayerRun(root, e2e::FreePlayKeys(0), 500)});
  const auto setups = e2e::Setups(root);
  ASSERT_EQ(setups.size(), 2u) << e2e::TraceSummary(root);
  EXPECT_EQ(HeroAt(setups[1]), "1904.0,320.0,1") << setups[1];
}

// Challenge play of c01-1, which asks its next stage (there is none) to
// start at (15, 13): the chain ends on the challenge list, and c01-1 begun
// again from the list starts at its own hero.
TEST(StageStates, AChallengeBegunFromTheListStartsAtItsOwnHero) {
  testkit::ScratchDir dir;
  const fs::path root = dir / "challenge";
  WriteProject(root);
  StageRecord one = QuietRoom(20, 5);
  one.m_nClearCaption = 0;
  one.m_nEndMode = 1;
  HeroOf(one).m_vecFlows.push_back(
      Flow(kTrigAlways, {Cmd(kWait, {}, "", 5), Cmd(kStageClear, ClearWithStart(15, 13)), EndThisFlow()}));
  SaveStage(root, one, "data\\levx\\c01-1.levx_001");
  e2e::KeyPlan plan;
  plan.At(60).Press("DOWN").Press("DOWN").Press("Z").At(200).Press("Z").At(420).Press("Z");
  e2e::RunAllClean({root}, {e2e::PlayerRun(root, plan.Text(), 560)});
  ExpectSetups(root, {{"c01-1", PlacedAt(5)}, {"c01-1", PlacedAt(5)}});
}
