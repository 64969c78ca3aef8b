// What status operation 2 records in flow variable A, seen through the
// whole program on a small project written here (stage trace HP): 1 after
// an operation that ran, a "what" no row names included (it changes
// nothing), on a character as on the stage's scroll; 2 for an empty target
// and for a movement type asked of a character other than the hero.
#include <gtest/gtest.h>

#include "tests/support/room_project.h"
#include "tests/support/stage_trace.h"

namespace fs = std::filesystem;
using namespace roomproject;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

constexpr int kStatusOperation2 = 23;

// Status operation 2 on a subject (0 the character, 1-4 its targets, 5 the
// scroll): what, value, and its result stored.
FlowCommand Operation2(int subject, int what, int value) {
  return Cmd(kStatusOperation2, {subject, what, value, 0, 0, 1});
}

}  // namespace

// Characters of 1000 HP run one status operation 2 each a tenth of a second
// in; a tenth later their code writes what flow variable A holds into their
// HP (500 + A x 100), read on the last frame.
TEST(FlowsAndStatuses, StatusOperationTwoStoresOneForAWhatNoRowNames) {
  struct Case {
    const char* name;
    int subject, what, value;
    int result;
  };
  const Case cases[] = {
      {"a named what (scroll carry off)", 0, 6, 0, 1},
      {"a what past the rows", 0, 9, 1, 1},
      {"a negative what", 0, -1, 1, 1},
      {"the scroll, a what past its two", 5, 2, 1, 1},
      {"an empty target", 3, 1, 1, 2},
      {"a movement type for a non-hero", 0, 3, 1, 2},
  };
  testkit::ScratchDir dir;
  const fs::path root = dir.Path();
  WriteProject(root, {});
  StageRecord st = QuietRoom(40, 1);
  int column = 4;
  for (const Case& c : cases) {
    CharaDef d = Stander(column, {Cmd(kWait, {}, "", 1), Operation2(c.subject, c.what, c.value),
                                  Cmd(kWait, {}, "", 1), Cmd(kRunCode, {}, "hp = 500 + fA * 100")});
    d.m_nMaxHp = 1000;
    st.m_vecPlacedCharas.push_back(d);
    column += 3;
  }
  SaveStage(root, st, "data\\levx\\Op2.levx_001");
  const e2e::Run run = stagetrace::HeadlessRun(kPlayer, root, "data/levx/Op2.levx", 40);
  e2e::ExpectCleanRun(root, shelltest::RunProcess(run.args, run.env, run.timeoutMs));
  const auto trace = stagetrace::Read(root / "stage-trace.txt");
  ASSERT_GT(trace.size(), 30u);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const int id = static_cast<int>(i) + 1;
    ASSERT_TRUE(trace.front().Has(id) && trace.back().Has(id));
    EXPECT_EQ(trace.front().charas.at(id).hp, 1000);
    EXPECT_EQ(trace.back().charas.at(id).hp, 500 + c.result * 100);
  }
}
