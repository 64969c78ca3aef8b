// What each carry-over item hands from one stage to the next, through the
// whole program on a small story project written here: Life-1's hero
// clears to Life-2, which keeps the hero; the two heroes differ in every
// member a set-up can show (the trace's `setup` and `hero-def` lines of
// Life-2). With one item enabled, exactly that item's members come from
// Life-1; everything else is Life-2's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/old_system_data.h"
#include "tests/support/player_runs.h"
#include "tests/support/room_project.h"
#include "tests/support/run_trace.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using namespace roomproject;

namespace {

// The two heroes. Every value is one the stage file keeps (the database
// below has three animation sets, effects and character effects) and
// differs between the two.
void MakeHero(CharaDef& d, bool first) {
  d.m_byGraphicKind = first ? 1 : 2;
  d.m_sGraphic = first ? 1 : 2;
  d.m_sGraphicRow = first ? 0 : 2;
  d.m_sAnimeSet = first ? 1 : 2;
  d.m_byDrawPriority = first ? 5 : 3;
  d.m_byTransparent = first ? 1 : 0;
  // Looping effects: Life-1's still runs at its clear.
  d.m_sAppearEffect = first ? 1 : 2;
  d.m_byAppearEffectOption = first ? 0 : 1;
  d.m_byAppearEffectMode = first ? 1 : 0;
  d.m_sDefeatEffect = first ? 1 : 2;
  d.m_byDefeatEffectMode = first ? 1 : 0;
  d.m_byIconShow = first ? 1 : 2;
  d.m_sIcon = first ? 5 : 7;
  d.m_byFacingMoves = first ? 0 : 1;
  d.m_byMoveType = first ? 2 : 0;
  d.m_byInvincible = first ? 1 : 0;
  d.m_byInvincibleColor = first ? 3 : 1;
  d.m_byScale = first ? 2 : 1;
  d.m_byScrollSync = first ? 1 : 0;
  d.m_bySightShape = first ? 1 : 0;
  d.m_bySightSize = first ? 6 : 2;
  d.m_nMaxHp = first ? 30 : 12;
  d.m_nMaxSp = first ? 8 : 4;
  d.m_byBoxAType = first ? 3 : 1;
  d.m_nPower = first ? 7 : 2;
  d.m_byImpact = first ? 5 : -3;
  d.m_sHitEffect = first ? 1 : 2;
  d.m_nDefence = first ? 9 : 4;
  d.m_byImpactResist = first ? 6 : 2;
  d.m_sSpeed = first ? 50 : 10;
  d.m_nScore = first ? 100 : 20;
  d.m_byActivationArea = first ? 3 : 0;
  d.m_byActivationMode = first ? 1 : 0;
  d.m_byActivationGroupOn = first ? 1 : 0;
  d.m_sActivationGroup = first ? 4 : 0;
}

// The game at root: Life-1's hero clears half a second in to Life-2 (one
// flow); Life-2 keeps the hero, whose own definition has two flows that
// only wait. `system` then writes the system data.
void WriteGame(const fs::path& root, const std::function<void(const fs::path&)>& system) {
  WriteProject(root);
  e2e::ChangeProjectDatabase(root, [](ProjectDatabase& db) {
    while (db.m_vecAnimeSet.size() < 3) db.m_vecAnimeSet.push_back(db.m_vecAnimeSet.At(0));
    db.m_vecEffect.resize(3);
    db.m_vecCharaEffect.resize(3);
    for (int i = 1; i < 3; ++i) {
      db.m_vecEffect.At(i) = db.m_vecEffect.At(1);
      db.m_vecCharaEffect.At(i).m_nKind = 10;
      db.m_vecCharaEffect.At(i).m_nParam = {20, 32, 0, 1, 0};
    }
  });

  StageRecord one = QuietRoom(20, 5);
  one.m_nClearCaption = 0;
  one.m_nEndMode = 1;
  one.m_nEndOption = 1;
  MakeHero(HeroOf(one), true);
  HeroOf(one).m_vecFlows.push_back(Flow(kTrigAlways, {Cmd(kWait, {}, "", 5), Cmd(kStageClear, ClearToNext(0))}));
  SaveStage(root, one, "data\\levx\\Life-1.levx_001");
  StageRecord two = QuietRoom(20, 3);
  two.m_nKeepHero = 1;
  MakeHero(HeroOf(two), false);
  for (int i = 0; i < 2; ++i) HeroOf(two).m_vecFlows.push_back(Flow(kTrigAlways, {Cmd(kWait, {}, "", 50)}));
  SaveStage(root, two, "data\\levx\\Life-2.levx_001");
  system(root);
}

// The trace fields of Life-2's set-up ("setup" and "hero-def" lines) that
// each item moves (a hero starts with its maximum HP and SP).
const std::map<int, std::vector<std::string>> kItemFields = {
    {0, {"graphic"}},      {1, {"anime"}},  {2, {"layer"}},      {3, {"hidden"}},     {4, {"appear"}},
    {5, {"facing-moves"}}, {6, {"move"}},   {7, {"invincible"}}, {8, {"scale"}},      {9, {"scroll"}},
    {10, {"sight"}},       {11, {"hp"}},    {12, {"sp"}},        {13, {"mhp", "hp"}}, {14, {"msp", "sp"}},
    {15, {"boxa"}},        {16, {"power"}}, {17, {"impact"}},    {18, {"defence"}},   {19, {"impd"}},
    {20, {"stop"}},        {21, {"flows"}},
};

// Every field with Life-1's value and Life-2's own (MakeHero); the last
// five no item moves.
struct Member {
  const char* key;
  const char* lifeOne;
  const char* own;
};
const Member kMembers[] = {
    {"graphic", "1,1,0", "2,2,2"},
    {"anime", "1", "2"},
    {"layer", "5", "3"},
    {"hidden", "1", "0"},
    {"appear", "1,0,1", "2,1,0"},
    {"facing-moves", "0", "1"},
    {"move", "2", "0"},
    {"invincible", "1,3", "0,1"},
    {"scale", "2", "1"},
    {"scroll", "1", "0"},
    {"sight", "1,6", "0,2"},
    {"hp", "30", "12"},
    {"sp", "8", "4"},
    {"mhp", "30", "12"},
    {"msp", "8", "4"},
    {"boxa", "3", "1"},
    {"power", "7", "2"},
    {"impact", "5", "-3"},
    {"defence", "9", "4"},
    {"impd", "6", "2"},
    {"stop", "50", "10"},
    {"flows", "1", "2"},
    {"defeat", "1,1", "2,0"},
    {"icon", "1,5", "2,7"},
    {"hit", "1", "2"},
    {"score", "100", "20"},
    {"activation", "3,1,1,4", "0,0,0,0"},
};

// Each field of Life-2's set-up: the set-up line and the hero's definition.
struct SetUp {
  std::string setup, hero;
  std::string Of(const std::string& key) const {
    const std::string v = Field(setup, key);
    return v.empty() ? Field(hero, key) : v;
  }
};

// Life-1's and Life-2's set-ups in the trace of the game at root.
std::vector<SetUp> SetUps(const fs::path& root) {
  std::vector<SetUp> out;
  for (const auto& l : TraceLines(root / "trace.txt")) {
    if (l.rfind("setup ", 0) == 0) out.push_back({l, {}});
    if (l.rfind("hero-def ", 0) == 0 && !out.empty()) out.back().hero = l;
  }
  return out;
}

// Checks that Life-2's hero took Life-1's value in exactly the fields of
// `carried` and kept its own in every other.
void ExpectCarried(const fs::path& root, const std::vector<std::string>& carried) {
  const auto setups = SetUps(root);
  ASSERT_GE(setups.size(), 2u) << e2e::TraceSummary(root);
  const SetUp& one = setups[0];
  const SetUp& two = setups[1];
  ASSERT_NE(one.setup.find("Life-1"), std::string::npos) << one.setup;
  ASSERT_NE(two.setup.find("Life-2"), std::string::npos) << two.setup;
  ASSERT_FALSE(two.hero.empty()) << e2e::TraceSummary(root);
  for (const Member& m : kMembers) {
    const bool isCarried = std::find(carried.begin(), carried.end(), m.key) != carried.end();
    EXPECT_EQ(two.Of(m.key), isCarried ? m.lifeOne : m.own)
        << m.key << (isCarried ? " should come from Life-1" : " should stay Life-2's own") << "\n"
        << two.setup << "\n"
        << two.hero;
  }
}

}  // namespace

// One item enabled at a time (the system data's carry-over list): Life-2's
// hero has exactly that item's members from Life-1's hero. Items 9, 15 and
// 18 carry scroll sync, box A type and defence.
TEST(StageStates, EachCarryOverItemCarriesExactlyItsMembers) {
  std::vector<e2e::Row> rows;
  std::vector<std::string> names;
  for (const auto& entry : kItemFields) names.push_back("item " + std::to_string(entry.first));
  std::size_t n = 0;
  for (const auto& [item, fields] : kItemFields) {
    const int k = item;
    const std::vector<std::string> carried = fields;
    rows.push_back({names[n++].c_str(),
                    [k](const fs::path& dir) {
                      const fs::path root = dir / "game";
                      WriteGame(root, [k](const fs::path& r) {
                        e2e::ChangeSystemData(r, [k](SystemData& sys) {
                          sys.m_vecCarryOver.assign(25, 0);
                          sys.m_vecCarryOver.At(k) = 1;
                        });
                      });
                      return std::vector<e2e::Run>{e2e::PlayerRun(root, e2e::NewGameIntoTheStage().Text(), 420)};
                    },
                    [carried](const fs::path& dir, const std::vector<shelltest::ProcessResult>& results) {
                      const fs::path root = dir / "game";
                      e2e::ExpectCleanRun(root, results[0]);
                      ExpectCarried(root, carried);
                    }});
  }
  testkit::ScratchDir dir;
  e2e::RunRows(dir.Path(), rows);
}

// A project saved before the list had its last three items stored 22
// bytes: reading it inserts defence as item 18 (set, as such a project
// carried it) and box A type and scroll sync as items 15 and 9 (clear).
// With only its byte 7 set (invincibility), Life-2's hero takes
// invincibility and defence; with none set, defence alone.
TEST(StageStates, AnOldProjectsCarryOverListGainsDefence) {
  struct Case {
    const char* name;
    std::vector<int> set;  // the bytes set in the stored list
    std::vector<std::string> carried;
  };
  const Case cases[] = {
      {"byte 7", {7}, {"invincible", "defence"}},
      {"no byte", {}, {"defence"}},
  };
  std::vector<e2e::Row> rows;
  for (const Case& c : cases) {
    rows.push_back({c.name,
                    [&c](const fs::path& dir) {
                      const fs::path root = dir / "game";
                      WriteGame(root, [&c](const fs::path& r) {
                        const auto previous = platform::WorkRoot();
                        platform::SetWorkRoot(r);
                        testkit::ResetStageGlobals();
                        SystemData sys;
                        EXPECT_TRUE(sys.Load(kSystemDataPath));
                        platform::SetWorkRoot(previous);
                        testkit::MakeOldSystemLists(sys, 167);
                        sys.m_vecBootKey.At(1).SetNumber("Bpp", 0);  // the screen's depth, as today's default
                        sys.m_vecCarryOver.assign(22, 0);
                        for (int b : c.set) sys.m_vecCarryOver.At(b) = 1;
                        testkit::WriteFile(r / "data" / "System.dat", testkit::OldSystemDataBytes(sys, 167));
                      });
                      return std::vector<e2e::Run>{e2e::PlayerRun(root, e2e::NewGameIntoTheStage().Text(), 420)};
                    },
                    [&c](const fs::path& dir, const std::vector<shelltest::ProcessResult>& results) {
                      const fs::path root = dir / "game";
                      e2e::ExpectCleanRun(root, results[0]);
                      ExpectCarried(root, c.carried);
                    }});
  }
  testkit::ScratchDir dir;
  e2e::RunRows(dir.Path(), rows);
}
