// A character's own HP set by code, seen through the whole program on a
// small project written here (stage trace HP): the value the code stores
// stays, paid once, whether or not the character is invincible.
#include <gtest/gtest.h>

#include "tests/support/room_project.h"
#include "tests/support/stage_trace.h"

namespace fs = std::filesystem;
using namespace roomproject;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

constexpr int kStatusOperation2 = 23;

// Characters of 20 HP standing on the floor run a line of code on
// themselves half a second in, each after making itself invincible or not
// (status operation 2, what 4: the invincibility setting) or invincible by
// its definition. Expected: the HP after it, or 0 for a character that the
// code defeats (it leaves the stage).
TEST(Damage, OwnHpSetByCodeStaysAndIsPaidOnce) {
  struct Case {
    const char* name;
    int invincible;  // the definition's setting
    int madeInvincible;  // set by the flow operation first (0: not)
    const char* code;
    int hp;
  };
  const Case cases[] = {
      {"ordinary pays once", 0, 0, "hp = hp - 5", 15},
      {"ordinary ends itself", 0, 0, "hp = 0", 0},
      {"invincible pays", 1, 0, "hp = hp - 5", 15},
      {"invincible ends itself", 1, 0, "hp = 0", 0},
      {"made invincible pays", 0, 1, "hp = hp - 5", 15},
  };
  testkit::ScratchDir dir;
  const fs::path root = dir.Path();
  WriteProject(root, {});
  StageRecord st = Room(30, 1);
  st.m_nStartCaption1 = st.m_nStartCaption2 = 0;
  int column = 4;
  for (const Case& c : cases) {
    std::vector<FlowCommand> commands = {Cmd(kWait, {}, "", 5)};
    if (c.madeInvincible) commands.push_back(Cmd(kStatusOperation2, {0, 4, c.madeInvincible, 0, 0, 0}));
    commands.push_back(Cmd(kRunCode, {}, c.code));
    CharaDef d = Stander(column, commands);
    d.m_nMaxHp = 20;
    d.m_byInvincible = static_cast<std::int8_t>(c.invincible);
    st.m_vecPlacedCharas.push_back(d);
    column += 3;
  }
  SaveStage(root, st, "data\\levx\\Hp.levx_001");
  const e2e::Run run = stagetrace::HeadlessRun(kPlayer, root, "data/levx/Hp.levx", 60);
  e2e::ExpectCleanRun(root, shelltest::RunProcess(run.args, run.env, run.timeoutMs));
  const auto trace = stagetrace::Read(root / "stage-trace.txt");
  ASSERT_GT(trace.size(), 50u);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const int id = static_cast<int>(i) + 1;
    ASSERT_TRUE(trace.front().Has(id));
    EXPECT_EQ(trace.front().charas.at(id).hp, 20);
    if (c.hp == 0) {
      EXPECT_FALSE(trace.back().Has(id)) << "still there with " << trace.back().charas.at(id).hp << " HP";
    } else {
      ASSERT_TRUE(trace.back().Has(id));
      EXPECT_EQ(trace.back().charas.at(id).hp, c.hp);
    }
  }
}

}  // namespace
