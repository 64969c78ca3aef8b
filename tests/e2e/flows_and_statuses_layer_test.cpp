// A character's layer status ("Z座標", the code's "z") seen through the whole
// program: it is the character's draw priority, the pass of the stage's
// drawing by priority that draws it, and not its object kind, the side its
// shots take.
#include <gtest/gtest.h>

#include "tests/support/demo_stage.h"
#include "tests/support/room_project.h"
#include "tests/support/stage_trace.h"

namespace fs = std::filesystem;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

constexpr int kStatusOperation = 22, kRunCode = 37;
constexpr int kSelectorVariable = 0, kSelectorX = 6, kSelectorLayer = 8;

// A status operation setting a status of the character itself to a
// constant, or (rightSelector >= 0) to another of its statuses; x is
// written relative to where it is.
FlowCommand SetOwn(int selector, int value, int rightSelector = -1) {
  std::vector<std::int32_t> p(25, 0);
  p[4] = selector;
  p[2] = 1;  // variable 1, for the variable selector
  if (rightSelector >= 0) {
    p[7] = 2;
    p[14] = rightSelector;
  } else {
    p[8] = value;
  }
  return roomproject::Cmd(kStatusOperation, p);
}

// Walkers of the object kind 1 and the draw priority 3 their definition
// has by default, standing on the floor, each moving right by what its
// layer status reads, once, half a second in: by code ("x_rel = z * 10":
// 30 pixels) and by the status operation (x, relative, := the layer: 3).
TEST(FlowsAndStatuses, ACharactersLayerStatusReadsItsDrawPriority) {
  using namespace roomproject;
  testkit::ScratchDir dir;
  const fs::path root = dir.Path();
  WriteProject(root, {});
  StageRecord st = Room(20, 1);
  st.m_nStartCaption1 = st.m_nStartCaption2 = 0;
  const FlowCommand wait = Cmd(kWait, {}, "", 5);
  struct Reader {
    FlowCommand read;
    int moves;
  };
  const Reader readers[] = {{Cmd(kRunCode, {}, "x_rel = z * 10"), 30}, {SetOwn(kSelectorX, 0, kSelectorLayer), 3}};
  int column = 6;
  for (const Reader& r : readers) {
    CharaDef c = Stander(column, {wait, r.read});
    ASSERT_EQ(c.m_byKind, 1);
    ASSERT_EQ(c.m_byDrawPriority, 3);
    st.m_vecPlacedCharas.push_back(c);
    column += 5;
  }
  SaveStage(root, st, "data\\levx\\Layer.levx_001");
  const e2e::Run run = stagetrace::HeadlessRun(kPlayer, root, "data/levx/Layer.levx", 60);
  e2e::ExpectCleanRun(root, shelltest::RunProcess(run.args, run.env, run.timeoutMs));
  const auto trace = stagetrace::Read(root / "stage-trace.txt");
  ASSERT_GT(trace.size(), 50u);
  for (int id = 1; id <= 2; ++id) {
    SCOPED_TRACE(id == 1 ? "by code" : "by the status operation");
    ASSERT_TRUE(trace.front().Has(id) && trace.back().Has(id));
    EXPECT_DOUBLE_EQ(trace.back().charas.at(id).x - trace.front().charas.at(id).x, readers[id - 1].moves);
  }
}

// On a stage drawn by priority, a shooter of the demo stands on the same
// cell as a walker placed before it, and fires at the hero every two
// seconds. In the "written" run a flow of the shooter sets its layer to 0
// as the stage starts; in the "defined" run its definition has draw
// priority 0 and the same flow writes a variable instead; in the
// "unchanged" run it keeps priority 3 and the flow writes the variable.
// Written, the shooter is drawn in pass 0, under the walker: the last frame
// is that of the "defined" run, not that of the "unchanged" run (where the
// shooter, later in the list, is drawn over the walker). Its shots keep its
// side (kind 1) and hit the hero (kind 0) in every run.
TEST(FlowsAndStatuses, WritingTheLayerMovesACharacterBetweenDrawPasses) {
  struct Variant {
    const char* name;
    int definedPriority;
    FlowCommand write;
  };
  const Variant variants[] = {{"written", 3, SetOwn(kSelectorLayer, 0)},
                              {"defined", 0, SetOwn(kSelectorVariable, 0)},
                              {"unchanged", 3, SetOwn(kSelectorVariable, 0)}};
  constexpr int kFrames = 240;
  testkit::ScratchDir dir;
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
  for (const Variant& v : variants) {
    roots.push_back(dir.Path() / v.name);
    const fs::path& root = roots.back();
    e2e::CopyDemo(root);
    {
      demostage::DemoRecords records;
      demostage::TestStage stage;
      stage.st.m_nDrawByPriority = 1;
      stage.Chara(demo::kPalWalker, 8, 11, true);
      CharaDef& shooter = stage.Chara(demo::kPalShooter, 8, 11);
      ASSERT_EQ(shooter.m_byKind, 1);
      ASSERT_EQ(stage.Hero().m_byKind, 0);
      shooter.m_vecFlows.erase(shooter.m_vecFlows.begin());  // it stands: no patrol
      shooter.m_byDrawPriority = static_cast<std::int8_t>(v.definedPriority);
      shooter.m_vecFlows.push_back(roomproject::Flow(roomproject::kTrigAlways, {v.write, roomproject::EndThisFlow()}));
      const fs::path previous = platform::WorkRoot();
      platform::SetWorkRoot(root);
      WorkingStage() = stage.st;
      const bool saved = WorkingStage().Save("data\\levx\\Layer.levx_001");
      platform::SetWorkRoot(previous);
      ASSERT_TRUE(saved) << v.name;
    }
    runs.push_back(stagetrace::HeadlessRun(kPlayer, root, "data/levx/Layer.levx", kFrames));
  }
  const auto results = e2e::RunAll(runs, 3);
  std::vector<e2e::Frame> frames(roots.size());
  for (std::size_t i = 0; i < roots.size(); ++i) {
    SCOPED_TRACE(variants[i].name);
    e2e::ExpectCleanRun(roots[i], results[i]);
    ASSERT_TRUE(e2e::LoadFrame(roots[i] / "frame.bmp", frames[i]));
    const auto trace = stagetrace::Read(roots[i] / "stage-trace.txt");
    ASSERT_GT(trace.size(), static_cast<std::size_t>(kFrames - 20));
    EXPECT_EQ(trace.front().hero.hp, 3);
    EXPECT_LT(trace.back().hero.hp, 3) << "the shots passed through the hero";
  }
  EXPECT_TRUE(frames[0].pixels == frames[1].pixels) << "not drawn in pass 0";
  EXPECT_FALSE(frames[0].pixels == frames[2].pixels) << "the draw order did not change";
}

}  // namespace
