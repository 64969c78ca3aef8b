// Items through the whole program: small stages test-played headless by
// the real player, with the stage trace (MORVANE_STAGE_TRACE). Items taken
// start the touch flow, show the item-get icon and run their code; an item
// got by another item's list keeps the arrangement its own list ends with
// for the next command.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "tests/support/demo_stage_plays.h"
#include "tests/support/player_runs.h"
#include "tests/support/room_project.h"
#include "tests/support/stage_trace.h"
#include "tests/support/testkit.h"
#include "tools/make_demo_project/demo_palette.h"

namespace fs = std::filesystem;
using namespace demostage;
using namespace roomproject;
using e2e::Count;
using e2e::ReadStageTrace;
using e2e::RunRows;
using e2e::TracedGameRun;
using e2e::TraceFrame;

namespace {

// The hero's HP frame by frame in root/stage-trace.txt ("hero X Y dir D
// shown S hp HP ...").
std::vector<int> HeroHp(const fs::path& root) {
  std::vector<int> out;
  for (const std::string& l : TraceLines(root / "stage-trace.txt")) {
    if (l.rfind("hero ", 0) != 0) continue;
    const std::size_t at = l.find(" hp ");
    if (at != std::string::npos) out.push_back(std::atoi(l.c_str() + at + 4));
  }
  return out;
}

// Item command kinds: item get, status operation, arrange.
constexpr int kItemGet = 10, kItemStatusOperation = 7, kItemArrange = 23;

// Status operation parameters: subject 0 (self), selector 1 (HP) or 0 (a
// variable), := value.
std::vector<std::int32_t> SetHp(int value) {
  std::vector<std::int32_t> p(25, 0);
  p[4] = 1;
  p[5] = 1;
  p[8] = value;
  return p;
}

// A stage item (palette entry `index`) taking the given commands.
void AddPaletteItem(StageRecord& st, int index, std::vector<FlowCommand> take) {
  if (st.m_vecItemPalette.Count() <= index) st.m_vecItemPalette.resize(std::size_t(index) + 1);
  ItemDef& d = st.m_vecItemPalette.At(index);
  d.m_sGraphic = 1;
  d.m_byGraphicKind = 2;
  for (auto& c : take) d.m_vecTakeCommands.push_back(c);
}

}  // namespace

// Items: the trigger-10 flow, the item-get icon, the code that runs.
TEST(SummonsAndItems, TakenItemsStartTheTouchFlowShowTheIconAndRunTheirCode) {
  testkit::ScratchDir dir;
  std::vector<Play> plays;
  // The hero walks right over two items: a coin shown as taken, whose touch
  // starts the hero's trigger-10 flow (it plays the goal sound); then an
  // item whose take command runs code that takes a hit point.
  plays.push_back({"items",
                   [](TestStage& s) {
                     s.Hero().m_vecFlows.push_back(Flow(10, {Command(35, 0, {demo::kSoundGoal})}));
                     ItemDef& coin = s.Item(demo::kPalCoin, 6, 11);
                     coin.m_byShowGet = 1;
                     ItemDef& hurt = s.Item(demo::kPalHeart, 10, 11);
                     hurt.m_byShowGet = 0;
                     hurt.m_vecTakeCommands.clear();
                     FlowCommand code = ItemCommand(22);
                     code.m_strCode = "hp = hp - 1";
                     hurt.m_vecTakeCommands.push_back(code);
                   },
                   "40 RIGHT\n170\n", 200});
  RunPlays(dir, plays);
  std::map<std::string, std::vector<TraceFrame>> trace;
  for (const Play& p : plays) trace[p.name] = ReadStageTrace(p.root / "trace.txt").frames;
  const auto& t = trace["items"];
  int touchFlow = 0, firstIcon = -1, iconFrames = 0, lastIconY = 0, firstIconY = 0;
  int hpBefore = -1, hpAfter = -1;
  for (const TraceFrame& f : t) {
    touchFlow += Count(f.sounds, demo::kSoundGoal);
    for (const auto& m : f.messages)
      if (m[0] == 2) {
        if (firstIcon < 0) {
          firstIcon = f.frame;
          firstIconY = m[2];
        }
        lastIconY = m[2];
        ++iconFrames;
      }
    if (f.state == 2) {
      if (hpBefore < 0) hpBefore = f.heroHp;
      hpAfter = f.heroHp;
    }
  }
  // Touching the coin and the second item starts the flow once each
  // (the flow plays its sound once a run).
  EXPECT_EQ(touchFlow, 2);
  EXPECT_GT(firstIcon, 0) << "no item-get icon";
  EXPECT_NEAR(iconFrames, 31, 2);
  EXPECT_LT(lastIconY, firstIconY);  // it rises
  EXPECT_EQ(hpAfter, hpBefore - 1);
}

// The hero takes an item whose list gets another item, whose own list
// ends with an arrangement (the constant := the hero's variable 3, which
// is 0), then sets HP := 1: the arrangement changes that operation, and
// the hero's HP becomes 0.
TEST(SummonsAndItems, AnItemGotByAnItemKeepsTheArrangementForTheNextCommand) {
  testkit::ScratchDir scratch;
  RunRows(scratch.Path(), {{"arrangement after an item get", [](const fs::path& dir) {
    WriteProject(dir);
    StageRecord st = Room(20, 5);
    HeroOf(st).m_nMaxHp = 5;
    AddPaletteItem(st, 1, {ItemCmd(kItemArrange, {22, 1, 0, 2, 3})});
    AddGoal(st, 5, {ItemCmd(kItemGet, {1, 1}), ItemCmd(kItemStatusOperation, SetHp(1))});
    SaveStage(dir, st, "data\\levx\\Arrange.levx_001");
    return std::vector<e2e::Run>{TracedGameRun(dir, "", 60, {"data/levx/Arrange.levx"})};
  }, [](const fs::path& dir, const std::vector<shelltest::ProcessResult>& r) {
    e2e::ExpectCleanRun(dir, r[0]);
    const std::vector<int> hp = HeroHp(dir);
    ASSERT_FALSE(hp.empty());
    EXPECT_NE(std::find(hp.begin(), hp.end(), 0), hp.end()) << "the arrangement was lost";
    EXPECT_EQ(std::find(hp.begin(), hp.end(), 1), hp.end()) << "HP := 1 ran unchanged";
  }}});
}
