// A character's own HP changed by the status operation, seen through the
// whole program on a small project written here (stage trace HP): the
// change holds on an invincible character too, and the flow variables
// record it; the operation's "skip a character in a special state" refuses
// an invincible one, recording {2, 0}.
#include <gtest/gtest.h>

#include "tests/support/room_project.h"
#include "tests/support/stage_trace.h"

namespace fs = std::filesystem;
using namespace roomproject;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

constexpr int kStatusOperation = 22;

// The status operation on the running character's HP: operator (0 set, 2
// subtract) and constant, the result recorded in the flow variables, and
// the special-state skip when asked.
FlowCommand OwnHpOperation(int op, int value, bool skipSpecial) {
  std::vector<std::int32_t> p(25, 0);
  p[4] = 1;  // HP
  p[6] = op;
  p[8] = value;
  p[19] = skipSpecial ? 1 : 0;
  p[24] = 1;
  return Cmd(kStatusOperation, p);
}

}  // namespace

// Characters of 1000 HP half a second in change their own HP by the status
// operation; half a second later their code writes the record into the HP
// (500 + fA x 100 + fB), so the last frame shows what was recorded.
// Expected: the HP between the two (0: defeated, out of the stage) and at
// the end.
TEST(Damage, OwnHpSetByTheStatusOperationHoldsOnAnInvincibleCharacter) {
  struct Case {
    const char* name;
    int invincible, op, value;
    bool skipSpecial;
    int hpBetween, hpAtEnd;
  };
  const Case cases[] = {
      {"invincible pays", 1, 2, 30, false, 970, 500 + 100 - 30},
      {"invincible set to 0 is defeated", 1, 0, 0, false, 0, 0},
      {"invincible skipped", 1, 0, 0, true, 1000, 500 + 200 + 0},
      {"ordinary not skipped", 0, 2, 30, true, 970, 500 + 100 - 30},
  };
  testkit::ScratchDir dir;
  const fs::path root = dir.Path();
  WriteProject(root, {});
  StageRecord st = Room(30, 1);
  st.m_nStartCaption1 = st.m_nStartCaption2 = 0;
  int column = 4;
  for (const Case& c : cases) {
    CharaDef d = Stander(column, {Cmd(kWait, {}, "", 5), OwnHpOperation(c.op, c.value, c.skipSpecial),
                                  Cmd(kWait, {}, "", 5), Cmd(kRunCode, {}, "hp = 500 + fA * 100 + fB")});
    d.m_nMaxHp = 1000;
    d.m_byInvincible = static_cast<std::int8_t>(c.invincible);
    st.m_vecPlacedCharas.push_back(d);
    column += 3;
  }
  SaveStage(root, st, "data\\levx\\Op.levx_001");
  const e2e::Run run = stagetrace::HeadlessRun(kPlayer, root, "data/levx/Op.levx", 90);
  e2e::ExpectCleanRun(root, shelltest::RunProcess(run.args, run.env, run.timeoutMs));
  const auto trace = stagetrace::Read(root / "stage-trace.txt");
  ASSERT_GT(trace.size(), 80u);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const int id = static_cast<int>(i) + 1;
    ASSERT_TRUE(trace.front().Has(id));
    EXPECT_EQ(trace.front().charas.at(id).hp, 1000);
    // Frame 45: after the operation, before the code.
    const stagetrace::Frame& between = trace.at(45);
    if (c.hpBetween == 0) {
      if (between.Has(id)) {
        EXPECT_EQ(between.charas.at(id).hp, 0);
      }
      EXPECT_FALSE(trace.back().Has(id)) << "still there with " << trace.back().charas.at(id).hp << " HP";
      continue;
    }
    ASSERT_TRUE(between.Has(id));
    EXPECT_EQ(between.charas.at(id).hp, c.hpBetween);
    ASSERT_TRUE(trace.back().Has(id));
    EXPECT_EQ(trace.back().charas.at(id).hp, c.hpAtEnd);
  }
}
