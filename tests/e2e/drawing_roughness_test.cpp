// A wave or circle whose roughness (the height of its bands or spans) is
// below 1 draws nothing while it runs, through the running player (headless
// test play of a stage file, the last frame dumped): a character under such
// an effect is not drawn, and a screen under such an effect shows only the
// gap colour; the effect still runs its time and ends.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>

#include "platform/fs.h"
#include "project/effect_records.h"
#include "project/project_database.h"
#include "tests/support/drawing_project.h"
#include "tests/support/player_runs.h"
#include "tests/support/room_project.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;
const char* const kDD32 = "Direct3D=0\nWindowMode=1\nBpp=32\nShowFps=0\nExit\n";
constexpr int kFrames = 40;
// A test play writes its notice over the floor row after the effects: the
// checks look above it.
constexpr int kAboveFloor = 448;

void WriteProject(const fs::path& root, const std::function<void(ProjectDatabase&)>& db, const StageRecord& stage) {
  drawtest::DrawingOptions o;
  o.editDatabase = db;
  drawtest::WriteDrawingProject(root, kDD32, o);
  roomproject::SaveStage(root, stage, "data\\levx\\fx.levx_001");
}

// A headless run of the stage, its last frame dumped to root/frame.bmp and
// its stage trace written to root/stage.txt.
e2e::Run DumpRun(const fs::path& root) {
  return e2e::TracedRun(kPlayer, root, "", kFrames,
                        {"--dump-frame", (root / "frame.bmp").string(), "data/levx/fx.levx"},
                        {"MORVANE_STAGE_TRACE=" + (root / "stage.txt").string()});
}

std::vector<e2e::Frame> RunAndLoad(const std::vector<fs::path>& roots) {
  std::vector<e2e::Run> runs;
  for (const fs::path& r : roots) runs.push_back(DumpRun(r));
  const auto results = e2e::RunAll(runs, 4);
  std::vector<e2e::Frame> frames(roots.size());
  for (std::size_t i = 0; i < roots.size(); ++i) {
    e2e::ExpectCleanRun(roots[i], results[i]);
    EXPECT_TRUE(e2e::LoadFrame(roots[i] / "frame.bmp", frames[i])) << roots[i];
    EXPECT_EQ(frames[i].width, 640) << roots[i];
    EXPECT_EQ(frames[i].height, 480) << roots[i];
  }
  return frames;
}

// The last frame's screen rectangle (left, top) of each placed character
// other than the hero, in placing order, from the stage trace.
std::vector<std::pair<int, int>> CharaScreens(const fs::path& trace) {
  std::map<int, std::pair<int, int>> byId;
  for (const std::string& line : roomproject::TraceLines(trace)) {
    std::istringstream in(line);
    std::string word;
    int id = 0;
    if (!(in >> word) || word != "chara" || !(in >> id)) continue;
    while (in >> word)
      if (word == "screen") in >> byId[id].first >> byId[id].second;
  }
  std::vector<std::pair<int, int>> out;
  for (const auto& [id, at] : byId) out.push_back(at);
  return out;
}

// A room of one screen with its hero hidden and nothing else moving.
StageRecord StillRoom() {
  StageRecord st = roomproject::Room(20, 2);
  st.m_nStartCaption1 = st.m_nStartCaption2 = 0;
  st.m_nShowStatus = 0;
  roomproject::HeroOf(st).m_byTransparent = 1;
  return st;
}

// A flow that starts at once, runs one command and ends for good.
FlowDef OnceFlow(const FlowCommand& c) { return roomproject::Flow(roomproject::kTrigAlways, {c, roomproject::EndThisFlow()}); }

// One effect of the table: its kind, run time (tenths), the value it holds
// (start = end), parameter 3 and 4, and whether it loops.
struct Rough {
  const char* what;
  int kind, tenths, value, p3, p4, loop;
};

// ---- characters ----------------------------------------------------------------

// Four characters (32 x 32, scale 1) run a wave or circle of roughness 0 or
// -1, three of them looped: those are not drawn at all, so their frame is
// the frame of a run with them hidden. The fourth circle runs a tenth of a
// second and ends: the character is drawn plainly again.
TEST(Drawing, ACharacterWaveOrCircleOfRoughnessBelowOneIsNotDrawnWhileItRuns) {
  const Rough kRows[] = {
      {"rows wave, roughness 0", 4, 10, 4, 2, 0, 1},
      {"columns wave, roughness -1", 5, 10, 4, 2, -1, 1},
      {"circle, roughness 0", 10, 10, 12, 0, 0, 1},
      {"circle, roughness 0, ended", 10, 1, 12, 0, 0, 0},
  };
  const int n = int(std::size(kRows));
  auto withEffects = [&](ProjectDatabase& db) {
    db.m_vecCharaEffect.resize(std::size_t(n) + 1);
    for (int i = 0; i < n; ++i) {
      CharaEffect& e = db.m_vecCharaEffect.At(i + 1);
      e.m_nKind = kRows[i].kind;
      e.m_nParam = {kRows[i].tenths, kRows[i].value, kRows[i].value, kRows[i].p3, kRows[i].p4};
    }
  };
  StageRecord plain = StillRoom();
  BackgroundLayer back;
  back.m_nFillColor = 1;
  back.m_nColor = 73;
  plain.m_vecLayers.push_back(back);
  for (int i = 0; i < n; ++i) {
    CharaDef c;
    c.m_sX = static_cast<std::int16_t>(5 + 3 * i);
    c.m_sY = 13;
    c.m_sGraphic = 3;
    c.m_nHeldItem = -1;
    c.m_byKind = 2;
    plain.m_vecPlacedCharas.push_back(c);
  }
  StageRecord hidden = plain, effects = plain;
  for (int i = 0; i < n; ++i) {
    hidden.m_vecPlacedCharas.At(i + 1).m_byTransparent = 1;
    effects.m_vecPlacedCharas.At(i + 1).m_vecFlows.push_back(
        OnceFlow(roomproject::Cmd(30, {i + 1, 0, kRows[i].loop})));
  }

  testkit::ScratchDir dir;
  const std::vector<fs::path> roots = {dir / "plain", dir / "hidden", dir / "effects"};
  WriteProject(roots[0], withEffects, plain);
  WriteProject(roots[1], withEffects, hidden);
  WriteProject(roots[2], withEffects, effects);
  const auto frames = RunAndLoad(roots);
  ASSERT_FALSE(HasFailure());
  const e2e::Frame &shown = frames[0], &none = frames[1], &run = frames[2];
  const auto screens = CharaScreens(roots[0] / "stage.txt");
  ASSERT_EQ(screens.size(), std::size_t(n));

  // Each character's 32 x 32 and the few pixels around it a wave could
  // reach; the characters stand three blocks apart.
  auto near = [&](int i, int x, int y) {
    const auto [L, T] = screens[std::size_t(i)];
    return x >= L - 8 && x < L + 40 && y >= T - 8 && y < T + 40;
  };
  std::vector<int> off(std::size_t(n) + 1);  // per character, then elsewhere
  for (int y = 0; y < kAboveFloor; ++y)
    for (int x = 0; x < 640; ++x) {
      int i = 0;
      while (i < n && !near(i, x, y)) ++i;
      // Where the ended effect's character stands, its plain frame; elsewhere
      // the frame without the characters.
      const bool ended = i < n && !kRows[i].loop;
      off[std::size_t(i)] += run.At(x, y) != (ended ? shown : none).At(x, y);
    }
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(kRows[i].what);
    // The character shows something of its own where it stands.
    int own = 0;
    const auto [L, T] = screens[std::size_t(i)];
    for (int y = T; y < T + 32; ++y)
      for (int x = L; x < L + 32; ++x) own += shown.At(x, y) != none.At(x, y);
    EXPECT_GT(own, 100);
    EXPECT_EQ(off[std::size_t(i)], 0) << (kRows[i].loop ? "pixels drawn while the effect runs"
                                                         : "pixels off the plain frame after the effect ended");
  }
  EXPECT_EQ(off[std::size_t(n)], 0) << "pixels changed away from the characters";
}

// ---- the screen ----------------------------------------------------------------

// The screen's row and column waves and its circle with roughness 0 or -3,
// looped, leave the whole screen in the gap colour (palette colour 16) while
// they run; a circle of roughness 0 that runs a tenth of a second and ends
// gives the stage picture back.
TEST(Drawing, AScreenWaveOrCircleOfRoughnessBelowOneLeavesOnlyTheGapColour) {
  const Rough kRows[] = {
      {"rows wave, roughness 0", 6, 10, 8, 4, 0, 1},
      {"columns wave, roughness -3", 7, 10, 8, 4, -3, 1},
      {"circle, roughness 0", 10, 10, 200, 0, 0, 1},
      {"circle, roughness 0, ended", 10, 1, 200, 0, 0, 0},
  };
  const int n = int(std::size(kRows));
  StageRecord still = StillRoom();
  BackgroundLayer back;
  back.m_strPicture = "bmp\\Stripes.bmp";
  still.m_vecLayers.push_back(back);

  testkit::ScratchDir dir;
  std::vector<fs::path> roots = {dir / "still"};
  for (int i = 0; i < n; ++i) roots.push_back(dir / ("effect" + std::to_string(i)));
  for (std::size_t r = 0; r < roots.size(); ++r) {
    StageRecord st = still;
    const int id = int(r);
    if (id > 0) roomproject::HeroOf(st).m_vecFlows.push_back(OnceFlow(roomproject::Cmd(31, {1, 0, kRows[id - 1].loop})));
    WriteProject(
        roots[r],
        [&](ProjectDatabase& db) {
          if (id == 0) return;
          const Rough& row = kRows[id - 1];
          db.m_vecScrEffect.resize(2);
          ScrEffect& e = db.m_vecScrEffect.At(1);
          e.m_nKind = row.kind;
          e.m_nParam = {row.tenths, row.value, row.value, row.p3, row.p4};
        },
        st);
    drawtest::Write(roots[r] / "bmp" / "Stripes.bmp",
                    drawtest::Bmp8(640, 480, [](int x, int y) { return 17 + (x + 3 * y) % 200; }));
  }
  const auto frames = RunAndLoad(roots);
  ASSERT_FALSE(HasFailure());
  const std::uint32_t gap = drawtest::MiniColour(16);
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(kRows[i].what);
    const e2e::Frame& f = frames[std::size_t(i) + 1];
    const bool ended = !kRows[i].loop;
    int off = 0;
    for (int y = 0; y < kAboveFloor; ++y)
      for (int x = 0; x < 640; ++x) off += f.At(x, y) != (ended ? frames[0].At(x, y) : gap);
    EXPECT_EQ(off, 0) << (ended ? "pixels off the still picture" : "pixels other than the gap colour");
  }
}

}  // namespace
