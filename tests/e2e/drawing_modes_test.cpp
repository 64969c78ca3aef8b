// The same game in every drawing mode, through the running player: the
// demo's stages and a stage of lens and blur characters play to the same
// state on every frame under both back-ends at every depth; a stage's frame
// rate against the display's under VSync; characters whose effects read the
// frame at once or from the shared work picture draw alike in both
// back-ends; a true-colour project at 16 bits draws the same in both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "platform/fs.h"
#include "project/effect_records.h"
#include "project/project_database.h"
#include "project/system_data.h"
#include "stagedata/database_sizes.h"
#include "stagedata/flow.h"
#include "stagedata/stage_record.h"
#include "tests/support/demo14_runs.h"
#include "tests/support/drawing_project.h"
#include "tests/support/gfx_golden.h"
#include "tests/support/shell_harness.h"
#include "tests/support/shell_process.h"
#include "tests/support/stage_builder.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

struct DrawMode {
  const char* name;
  const char* ini;
};
// Headless, the desktop has 32 bits: 32 bits runs in a window, 8 and 16 bits
// full screen. Direct3D runs with VSync on, as a project's default settings
// ask.
const DrawMode kDD8{"DD8", "Direct3D=0\nWindowMode=0\nBpp=8\nShowFps=0\nExit\n"};
const DrawMode kDD16{"DD16", "Direct3D=0\nWindowMode=0\nBpp=16\nShowFps=0\nExit\n"};
const DrawMode kDD32{"DD32", "Direct3D=0\nWindowMode=1\nBpp=32\nShowFps=0\nExit\n"};
const DrawMode kD3D16{"D3D16", "Direct3D=1\nWindowMode=0\nBpp=16\nVSync=1\nShowFps=0\nExit\n"};
const DrawMode kD3D32{"D3D32", "Direct3D=1\nWindowMode=1\nBpp=32\nVSync=1\nShowFps=0\nExit\n"};
const DrawMode kAllModes[] = {kDD8, kDD16, kDD32, kD3D16, kD3D32};

// ---- the effects project ----------------------------------------------------

// Character effects of the project (entry 0 is "none"): kind, value (start
// and end alike, so it stays), parameters 3 and 4.
struct EffectRow {
  int kind, value, p3, p4;
};
const EffectRow kEffects[] = {
    {12, 4, 0, 0},   // 1: lens, strongly magnifying
    {12, 10, 2, 3},  // 2: lens off the centre
    {16, 0, 0, 0},   // 3: blur of strength 0 (draws nothing)
    {16, 2, 0, 0},   // 4: blur
};

// Where the effect characters stand (block columns on the floor row) and
// what they show: scale, graphic row, effect.
struct EffectChara {
  int x, scale, graphic, effect;
};
const EffectChara kEffectCharas[] = {
    {5, 1, 2, 1},   // lens on a cell of the first sheet
    {7, 2, 3, 2},   // lens at scale 2: its frame comes from the work picture
    {10, 2, 17, 3}, // blur 0 at scale 2: not drawn
    {13, 2, 4, 4},  // blur at scale 2
    {16, 2, 5, 1},  // lens at scale 2 after all the others
};

// A character's screen rectangle: 32 pixels a block; a character at scale 2
// stands on the floor two blocks high, centred on its column.
struct Box {
  int x, y, w, h;
};
Box ScreenBox(const EffectChara& c) {
  const int side = 32 * c.scale;
  return {c.x * 32 - (side - 32) / 2, 14 * 32 - side, side, side};
}

struct EffectsOptions {
  int fps = 60;
  // The project's own transparent colour (green) and a 24-bit second
  // character sheet drawn in green (transparent) and red and blue stripes.
  bool trueColour = false;
  // The characters run their effects.
  bool effects = true;
};

// The drawing checks' sheets and pictures, a database with the character
// effects above and a stage with the hero and the effect characters, each
// starting its effect, looped, on the first frame.
void WriteEffectsProject(const fs::path& root, const std::string& ini, const EffectsOptions& o = {}) {
  drawtest::WriteDrawingProject(root, ini);
  if (o.trueColour) {
    drawtest::Write(root / "bmp" / "Character2.bmp", drawtest::Bmp24(128, 480, [](int x, int y) -> std::uint32_t {
                      const int cx = x % 32, cy = y % 32;
                      return (cx >= 6 && cx < 26 && cy >= 4) ? ((cy / 4) % 2 ? 0xFF0000 : 0x0000FF) : 0x00FF00;
                    }));
  }
  const auto previousRoot = platform::WorkRoot();
  platform::SetWorkRoot(root);
  auto db = std::make_unique<ProjectDatabase>();
  db->m_vecBmpCharaExc.resize(2);
  db->m_vecBmpCharaExc.At(1).m_strFile = "bmp\\Own.bmp";
  db->m_vecCharaEffect.resize(std::size(kEffects) + 1);
  for (std::size_t i = 0; i < std::size(kEffects); ++i) {
    CharaEffect& e = db->m_vecCharaEffect.At(int(i) + 1);
    e.m_nKind = kEffects[i].kind;
    e.m_nParam = {10, kEffects[i].value, kEffects[i].value, kEffects[i].p3, kEffects[i].p4};
  }
  if (!SaveProjectDatabase(*db)) ADD_FAILURE() << "the database could not be written";
  if (o.trueColour) {
    auto sys = std::make_unique<SystemData>();
    if (!sys->Load(kSystemDataPath)) ADD_FAILURE() << "the system data could not be read";
    sys->m_bTransColour = 1;
    sys->m_byTransR = 0;
    sys->m_byTransG = 255;
    sys->m_byTransB = 0;
    if (!sys->Save(kSystemDataPath)) ADD_FAILURE() << "the system data could not be written";
  }

  StageRecord stage;
  stage.m_nWidth = 20;
  stage.m_nHeight = 15;
  stage.m_nScrollLimitRight = 19;
  stage.m_nScrollLimitBottom = 14;
  stage.m_nGameSpeed = 10;
  stage.m_nFps = o.fps;
  stage.m_nShowStatus = 0;
  stage.m_nDrawByPriority = 0;
  BackgroundLayer back;
  back.m_nFillColor = 1;
  back.m_nColor = 73;
  stage.m_vecLayers.push_back(back);
  for (int x = 0; x < 20; ++x) {
    BlockDef b;
    b.m_sX = static_cast<std::int16_t>(x);
    b.m_sY = 14;
    b.m_sGraphic = 1;
    b.m_byHit = 1;
    stage.m_vecPlacedBlocks.push_back(b);
  }
  // A few blocks to walk against and jump onto, from the block sheet.
  for (int x : {3, 18}) {
    BlockDef b;
    b.m_sX = static_cast<std::int16_t>(x);
    b.m_sY = 13;
    b.m_sGraphic = static_cast<std::int16_t>(x % 7 + 2);
    b.m_byHit = 1;
    stage.m_vecPlacedBlocks.push_back(b);
  }
  CharaDef hero;
  hero.m_sX = 1;
  hero.m_sY = 13;
  hero.m_sGraphic = 1;
  hero.m_byController = 0;
  hero.m_byKind = 1;
  hero.m_byDir = 1;
  hero.m_nMaxHp = 100;
  hero.m_nHeldItem = -1;
  stage.m_vecPlacedCharas.push_back(hero);
  for (const EffectChara& c : kEffectCharas) {
    CharaDef d;
    d.m_sX = static_cast<std::int16_t>(c.x);
    d.m_sY = 13;
    d.m_sGraphic = static_cast<std::int16_t>(c.graphic);
    d.m_byScale = static_cast<std::int8_t>(c.scale);
    d.m_nHeldItem = -1;
    d.m_byKind = 2;
    d.m_nMaxHp = 1000;
    // Runs once: the effect (looped), then the flow ends itself.
    FlowDef f;
    f.m_byTrigger = 0;
    FlowCommand run;
    run.m_byKind = 30;
    run.m_vecParams.assign({c.effect, 0, 1});
    f.m_vecCommands.push_back(run);
    FlowCommand end;
    end.m_byKind = 16;
    end.m_vecParams.assign({5, 0, 0, 0, 0});
    f.m_vecCommands.push_back(end);
    if (o.effects) d.m_vecFlows.push_back(f);
    stage.m_vecPlacedCharas.push_back(d);
  }
  // The writer checks the effect numbers against the database's list.
  const DatabaseSizes* previousSizes = &GetDatabaseSizes();
  testkit::StubDatabaseSizes sizes;
  sizes.charaEffect = int(std::size(kEffects)) + 1;
  SetDatabaseSizes(&sizes);
  if (!stage.Save("data\\levx\\effects.levx_001")) ADD_FAILURE() << "the stage could not be written";
  SetDatabaseSizes(previousSizes);
  platform::SetWorkRoot(previousRoot);
}

constexpr const char* kEffectsStage = "data/levx/effects.levx";

// ---- runs -------------------------------------------------------------------

std::string ReadText(const fs::path& path) {
  const auto bytes = testkit::ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// A headless run of `stage` for `frames` frames with keys, state hashes,
// trace and the last frame under root.
demo14::Run StageRun(const fs::path& root, const std::string& stage, int frames, const std::string& keys,
                     bool paced = false) {
  testkit::WriteText(root / "keys.txt", keys);
  std::vector<std::string> args = {kPlayer, "-C", root.string(), "--headless"};
  if (!paced) args.push_back("--unpaced");
  for (const std::string& a :
       {std::string("--frames"), std::to_string(frames), std::string("--keys"), (root / "keys.txt").string(),
        std::string("--state-hashes"), (root / "hashes.txt").string(), std::string("--trace"),
        (root / "trace.txt").string(), std::string("--dump-frame"), (root / "frame.bmp").string(), stage})
    args.push_back(a);
  return {args, {demo14::RuntimeEnv(root)}, 600000, paced};
}

void ExpectCleanRun(const fs::path& root, const shelltest::ProcessResult& r) {
  EXPECT_TRUE(r.exited && r.exitCode == 0) << root << ": " << demo14::Describe(r);
  for (const auto& l : demo14::ReportLinesOf(root)) {
    // Sword and effect entries without a picture (the projects' reserved
    // entries) write their line at every stage start.
    if (l == "ソード  読み込み失敗！" || l == "エフェクト  読み込み失敗！") continue;
    EXPECT_EQ(l.find("失敗"), std::string::npos) << root << ": " << l;
  }
}

// The first line where two hash files differ, or "" when they are equal.
std::string FirstDifference(const std::string& a, const std::string& b) {
  std::istringstream la(a), lb(b);
  std::string x, y;
  for (int n = 1;; ++n) {
    const bool moreA = static_cast<bool>(std::getline(la, x));
    const bool moreB = static_cast<bool>(std::getline(lb, y));
    if (!moreA && !moreB) return "";
    if (x != y || moreA != moreB) return "line " + std::to_string(n) + ": '" + x + "' against '" + y + "'";
  }
}

// The keys walking the hero of the effects stage right through the effect
// characters, jumping, and back.
const char* kEffectsKeys = "1\n40 RIGHT\n70 RIGHT Z\n80 RIGHT\n200\n230 LEFT\n300 LEFT Z\n310 LEFT\n380\n";

// ---- every mode plays the same game -------------------------------------------

// The demo's five stages and the effects stage, each with its key script, in
// the five drawing modes, headless and unpaced: the same state hashes on
// every frame in every mode (the stage's seed comes from the game's clock,
// which runs on frame time the same way whatever draws the frames).
TEST(DrawingModes, EveryModePlaysTheSameGame) {
  testkit::ScratchDir dir;
  constexpr int kFrames = 600;
  struct Play {
    std::string name, stage, keys;
    bool demo;
  };
  std::vector<Play> plays;
  for (const demo14::StagePlay& p : demo14::StagePlays())
    plays.push_back({fs::path(p.file).stem().string(), p.file, demo14::StageClearKeys(p, 0), true});
  plays.push_back({"effects", kEffectsStage, kEffectsKeys, false});
  std::vector<demo14::Run> runs;
  std::vector<fs::path> roots;
  for (const Play& p : plays) {
    for (const DrawMode& m : kAllModes) {
      const fs::path root = dir / (p.name + "_" + m.name);
      if (p.demo) {
        demo14::CopyDemo(root);
        demo14::ReplaceFile(root / "System.ini", std::vector<std::uint8_t>(m.ini, m.ini + std::strlen(m.ini)));
      } else {
        WriteEffectsProject(root, m.ini);
      }
      runs.push_back(StageRun(root, p.stage, kFrames, p.keys));
      roots.push_back(root);
    }
  }
  const auto results = demo14::RunAll(runs, 8);
  const std::size_t modes = std::size(kAllModes);
  for (std::size_t i = 0; i < plays.size(); ++i) {
    SCOPED_TRACE(plays[i].name);
    std::vector<std::string> hashes;
    for (std::size_t k = 0; k < modes; ++k) {
      const std::size_t at = i * modes + k;
      ExpectCleanRun(roots[at], results[at]);
      hashes.push_back(ReadText(roots[at] / "hashes.txt"));
    }
    // The stage ran and its state moved.
    std::set<std::string> distinct;
    std::istringstream lines(hashes[0]);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) distinct.insert(line.substr(line.find(' ') + 1));
    EXPECT_EQ(count, kFrames);
    EXPECT_GT(distinct.size(), 100u);
    for (std::size_t k = 1; k < modes; ++k) {
      EXPECT_EQ(FirstDifference(hashes[0], hashes[k]), "")
          << kAllModes[k].name << " against " << kAllModes[0].name;
    }
  }
}

// ---- the frame rate under VSync -------------------------------------------------

// The wall-clock times (ms) of the frames of play of a run, from its trace.
std::vector<long long> PlayWalls(const fs::path& trace) {
  std::istringstream in(ReadText(trace));
  std::vector<long long> walls;
  for (std::string line; std::getline(in, line);) {
    const auto at = line.find(" wall=");
    if (line.rfind("play ", 0) == 0 && at != std::string::npos) walls.push_back(std::stoll(line.substr(at + 6)));
  }
  return walls;
}

// The median wall-clock time between two frames of play of a paced run
// (a stall of a loaded machine moves the mean, not the median).
double MedianFrameMs(const fs::path& trace) {
  const std::vector<long long> walls = PlayWalls(trace);
  if (walls.size() < 40) return 0;
  std::vector<long long> steps;
  for (std::size_t i = 1; i < walls.size(); ++i) steps.push_back(walls[i] - walls[i - 1]);
  std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
  return double(steps[steps.size() / 2]);
}

// A stage of 30 frames a second, paced: under Direct3D with VSync on the
// display paces the frames at 60 Hz, so the game runs 60 frames a second;
// with VSync off and under DirectDraw the stage's 30 apply. The runs go side
// by side, so one machine's load weighs on all of them; the game itself is
// the same frame by frame.
TEST(DrawingModes, VSyncPacesAStageAtTheDisplayRate) {
  testkit::ScratchDir dir;
  constexpr int kFrames = 150;
  const DrawMode modes[] = {
      kD3D32,
      {"D3D32_novsync", "Direct3D=1\nWindowMode=1\nBpp=32\nVSync=0\nShowFps=0\nExit\n"},
      kDD32,
  };
  const double expected[] = {60, 30, 30};
  std::vector<demo14::Run> runs;
  std::vector<fs::path> roots;
  for (const DrawMode& m : modes) {
    roots.push_back(dir / m.name);
    EffectsOptions o;
    o.fps = 30;
    WriteEffectsProject(roots.back(), m.ini, o);
    runs.push_back(StageRun(roots.back(), kEffectsStage, kFrames, kEffectsKeys, true));
  }
  const auto results = demo14::RunAll(runs, 3);
  const std::string reference = ReadText(roots[0] / "hashes.txt");
  for (std::size_t i = 0; i < std::size(modes); ++i) {
    SCOPED_TRACE(modes[i].name);
    ExpectCleanRun(roots[i], results[i]);
    // The trace's set-up line gives the stage's own rate in every mode.
    EXPECT_NE(ReadText(roots[i] / "trace.txt").find(" fps=30 "), std::string::npos);
    const double ms = MedianFrameMs(roots[i] / "trace.txt");
    // Never faster than the pace: 1000 / 60 or 1000 / 30 ms a frame.
    EXPECT_GE(ms, expected[i] == 60 ? 16.0 : 33.0);
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
    // A sanitizer build may draw a frame in more than 16 ms: there only the
    // slower pace can be seen.
    EXPECT_LE(ms, expected[i] == 60 ? 18.0 : 35.0);
#endif
    if (i > 0) {
      EXPECT_EQ(FirstDifference(reference, ReadText(roots[i] / "hashes.txt")), "");
    }
  }
}

// ---- the display in a window ------------------------------------------------------

// Frames a second of `frames` frames of play, from the wall-clock times of
// the trace's play lines, leaving out the first `skip` (the stage's first
// frames); 0 when the trace holds fewer.
double PlayRate(const fs::path& trace, int skip, int frames) {
  const std::vector<long long> walls = PlayWalls(trace);
  if (walls.size() < std::size_t(skip + frames + 1)) return 0;
  const long long ms = walls[std::size_t(skip + frames)] - walls[std::size_t(skip)];
  return ms > 0 ? frames * 1000.0 / double(ms) : 0;
}

// The system's load average over the last minute (0 when unknown).
double LoadAverage() {
  double load = 0;
  std::istringstream(ReadText("/proc/loadavg")) >> load;
  return load;
}

// A frame the trace says was shown at a refresh of the display: its frame
// number, the refresh, the wall-clock time (ms) its wait ended and the time
// it was ready.
struct ShownFrame {
  long long frame = 0;
  unsigned long long refresh = 0;
  long long wall = 0, ready = 0;
};
std::vector<ShownFrame> ShownFrames(const fs::path& trace) {
  std::istringstream in(ReadText(trace));
  std::vector<ShownFrame> shown;
  for (std::string line; std::getline(in, line);) {
    ShownFrame f;
    if (std::sscanf(line.c_str(), "shown %lld refresh=%llu wall=%lld ready=%lld", &f.frame, &f.refresh, &f.wall,
                    &f.ready) == 4)
      shown.push_back(f);
  }
  return shown;
}

// Whether the frames were shown as a 60 Hz display shows them, judged by
// what the display's clock decided and the moments it decided on, so that
// how late a busy machine woke a wait does not enter: refresh k falls at
// base + k * 1000 / 60 ms for one base over the whole run; each frame is
// shown at the first refresh not yet taken that falls in the millisecond
// it was ready or later (no refresh taken twice, none that had passed
// before it was ready made up), and its wait ends at that refresh or after
// it. Empty when all of that holds, else the first frame that breaks it.
std::string DisplayFault(const std::vector<ShownFrame>& shown) {
  constexpr double kRefreshMs = 1000.0 / 60.0;
  // The bases every frame so far allows: low < base <= high.
  double low = -1e18, high = 1e18;
  for (std::size_t k = 0; k < shown.size(); ++k) {
    const ShownFrame& f = shown[k];
    auto where = [&](const std::string& what) {
      std::string s = "frame " + std::to_string(f.frame) + " " + what + "; frame, refresh, ready, wall:";
      for (std::size_t j = k > 3 ? k - 3 : 0; j < std::min(shown.size(), k + 2); ++j)
        s += " (" + std::to_string(shown[j].frame) + ", " + std::to_string(shown[j].refresh) + ", " +
             std::to_string(shown[j].ready) + ", " + std::to_string(shown[j].wall) + ")";
      return s;
    };
    if (k > 0 && f.refresh <= shown[k - 1].refresh) return where("takes a refresh taken already");
    const double at = double(f.refresh) * kRefreshMs;
    // Its wait ended at its refresh or after it.
    high = std::min(high, double(f.wall) - at);
    // Its refresh had not passed before the millisecond it was ready in.
    low = std::max(low, double(f.ready) - 1 - at);
    // Unless the frame before took it, the refresh before had passed.
    if (k > 0 && f.refresh != shown[k - 1].refresh + 1) high = std::min(high, double(f.ready) - 1 - (at - kRefreshMs));
    // Every bound is a whole millisecond less a multiple of a third of one
    // apart from the others: bases that remain leave a third of one at least.
    if (high - low < 0.1)
      return where("breaks the 60 Hz schedule (bases left from " + std::to_string(low) + " to " +
                   std::to_string(high) + " ms)");
  }
  return "";
}

// The shown frames from frame `first` on.
std::vector<ShownFrame> ShownFrom(const std::vector<ShownFrame>& shown, long long first) {
  std::vector<ShownFrame> out;
  for (const ShownFrame& f : shown)
    if (f.frame >= first) out.push_back(f);
  return out;
}

// The first frame of play (the frame= of the trace's first play line).
long long FirstPlayFrame(const fs::path& trace) {
  std::istringstream in(ReadText(trace));
  for (std::string line; std::getline(in, line);) {
    const auto at = line.find(" frame=");
    if (line.rfind("play ", 0) == 0 && at != std::string::npos) return std::stoll(line.substr(at + 7));
  }
  return -1;
}

// A window run of the effects stage under Xvfb (no --headless), paced.
demo14::Run WindowRun(const shelltest::XvfbServer& x, const fs::path& root, int frames,
                      const std::vector<std::string>& env = {}) {
  demo14::Run run = StageRun(root, kEffectsStage, frames, "1\n", true);
  run.args.erase(std::find(run.args.begin(), run.args.end(), "--headless"));
  run.args.push_back("--assume-active");
  std::vector<std::string> all = {demo14::RuntimeEnv(root),
                                  std::string("TSAN_OPTIONS=suppressions=") + MORVANE_TSAN_SUPP};
  all.insert(all.end(), env.begin(), env.end());
  run.env = x.WindowEnv(all);
  return run;
}

// In a window under Xvfb, the frames wait for the display's 60 Hz: a stage
// of 60 frames a second under DirectDraw runs at 60 (not at the 62.5 of its
// 16 ms frame timer), as under Direct3D with VSync; a stage of 90 frames a
// second is not held to the display. A frame that misses a refresh is shown
// at the next one and no frame makes the missed one up, so a busy machine
// drops refreshes: the frames a second are 60 less the refreshes dropped,
// and on a quiet machine 59.5 to 60.3. Over 1,000 frames of play, the
// median of three runs for the DirectDraw stage of 60. What the display
// decided is checked on every machine; how fast the game ran, which the
// machine's load slows, only on a quiet one.
TEST(DrawingModes, XvfbWindowFramesFollowTheDisplay) {
  if (!shelltest::ProgramExists("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  shelltest::XvfbServer x("800x600x24");  // room for the window at zoom 1 only
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  testkit::ScratchDir dir;
  constexpr int kSkip = 20, kFrames = 1000;
  struct Case {
    const char* name;
    DrawMode mode;
    int fps;
  };
  const Case cases[] = {{"dd60_a", kDD32, 60}, {"dd60_b", kDD32, 60}, {"dd60_c", kDD32, 60},
                        {"dd90", kDD32, 90},   {"d3d60", kD3D32, 60}};
  std::vector<demo14::Run> runs;
  std::vector<fs::path> roots;
  for (const Case& c : cases) {
    roots.push_back(dir / c.name);
    EffectsOptions o;
    o.fps = c.fps;
    o.effects = false;
    WriteEffectsProject(roots.back(), c.mode.ini, o);
    runs.push_back(WindowRun(x, roots.back(), kSkip + kFrames + 40));
  }
  const double loadBefore = LoadAverage();
  const auto results = demo14::RunAll(runs, int(std::size(cases)));
  [[maybe_unused]] const double load = std::max(loadBefore, LoadAverage());
  // Frames a second, and the display's refreshes a second (the frames a
  // second there would be had no frame dropped a refresh), from the
  // refreshes the frames were shown at and when.
  struct Rate {
    double fps = 0, undropped = 0;
    long long dropped = 0;
    double late = 0;  // the share of the waits the machine ended 3 ms or more after their refresh
  };
  std::vector<Rate> rates;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    ExpectCleanRun(roots[i], results[i]);
    const fs::path trace = roots[i] / "trace.txt";
    // Every frame that waited for the display (the loading picture's too)
    // was shown as a 60 Hz display shows it, however late the machine woke it.
    EXPECT_EQ(DisplayFault(ShownFrames(trace)), "");
    if (cases[i].fps > 60) {
      EXPECT_TRUE(ShownFrom(ShownFrames(trace), FirstPlayFrame(trace)).empty())
          << "a stage of 90 frames a second waits for the display";
    }
    Rate r;
    r.fps = PlayRate(trace, kSkip, kFrames);
    r.undropped = r.fps;
    if (cases[i].fps == 60) {
      const std::vector<ShownFrame> shown = ShownFrom(ShownFrames(trace), FirstPlayFrame(trace) + kSkip);
      EXPECT_GE(shown.size(), std::size_t(kFrames + 1));
      if (shown.size() > std::size_t(kFrames)) {
        const long long refreshes = static_cast<long long>(shown[kFrames].refresh - shown[0].refresh);
        // Never two frames at one refresh.
        EXPECT_GE(refreshes, kFrames);
        r.dropped = refreshes - kFrames;
        // The display's rate from where its refreshes fall on the trace's
        // clock at the start and at the end, each from the most punctual of
        // 100 frames (a busy machine may wake any one frame's wait late).
        constexpr double kRefreshMs = 1000.0 / 60.0;
        auto base = [&](std::size_t from) {
          double b = 1e18;
          for (std::size_t k = from; k < from + 100; ++k)
            b = std::min(b, double(shown[k].wall) - double(shown[k].refresh) * kRefreshMs);
          return b;
        };
        const double ms = double(refreshes) * kRefreshMs + base(kFrames - 99) - base(0);
        if (ms > 0) {
          r.undropped = double(refreshes) * 1000.0 / ms;
          r.fps = double(kFrames) * 1000.0 / ms;
        }
        // How late the machine woke the waits: after the refresh they took,
        // placed by the most punctual of all. A frame the game itself holds
        // back is late before it is ready, not in its wait.
        const double b = std::min(base(0), base(kFrames - 99));
        int late = 0;
        for (std::size_t k = 0; k <= std::size_t(kFrames); ++k)
          late += double(shown[k].wall) - b - double(shown[k].refresh) * kRefreshMs >= 3;
        r.late = double(late) / (kFrames + 1);
      }
    }
    std::printf("%s: %.2f frames a second, %lld refreshes dropped (%.2f without), %.1f%% of the waits woken late\n",
                cases[i].name, r.fps, r.dropped, r.undropped, 100 * r.late);
    rates.push_back(r);
  }
  std::vector<Rate> dd60(rates.begin(), rates.begin() + 3);
  std::sort(dd60.begin(), dd60.end(), [](const Rate& a, const Rate& b) { return a.fps < b.fps; });
  const Rate& d3d = rates[4];
  // Never faster than the display, whatever the build.
  EXPECT_LE(dd60[1].fps, 60.3);
  EXPECT_LE(d3d.fps, 60.3);
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
  // The display keeps its 60 Hz: the frames a second are 60 but for the
  // refreshes the frames dropped.
  EXPECT_GE(dd60[1].undropped, 59.5);
  EXPECT_LE(dd60[1].undropped, 60.3);
  EXPECT_GE(d3d.undropped, 59.5);
  EXPECT_LE(d3d.undropped, 60.3);
  const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
  // Quiet: a load average under half the processors, and the waits woken on
  // time (the load average follows a burst of load a minute late).
  double late = 0;
  for (const Rate& r : rates) late = std::max(late, r.late);
  if (load < processors / 2.0 && late <= 0.05) {
    // A quiet machine drops none or a few: 60 frames a second. Direct3D
    // draws a frame in several times the work of DirectDraw and may lose a
    // few refreshes more. The stage of 90 runs well above the display's 60.
    EXPECT_GE(dd60[1].fps, 59.5);
    EXPECT_GE(d3d.fps, 58.5);
    EXPECT_GT(rates[3].fps, 66.0) << "a stage of 90 frames a second is held to the display";
  } else {
    // A busy machine wakes the game late and preempts its frames: it drops
    // refreshes, down to every other one, and the game runs below 60 as it
    // would on a display. The display's decisions above are all that can be
    // told then.
    std::printf("busy machine (load average %.1f on %u processors, %.1f%% of a run's waits woken late): the "
                "rates are the machine's\n",
                load, processors, 100 * late);
  }
#else
  std::printf("sanitizer build: frames may take longer than the display's refresh to draw, so only the upper "
              "bounds (never faster than the display) are checked\n");
#endif
}

// One frame of play takes 100 ms to draw: it is shown at the first refresh
// after it is ready, and so is every frame after it: the refreshes it missed
// are gone, and the frames after it do not make them up by following one
// another at once. Under DirectDraw in a window and under Direct3D with
// VSync, every frame that waited for the display took the first refresh not
// taken yet at or after the moment it was ready, as the trace tells both;
// a busy machine may wake a wait late, which moves when the frame is shown
// but not which refresh it takes. Wall time is judged only where lateness
// cannot hide a fault: the slow frame comes at least 100 ms after the one
// before it.
TEST(DrawingModes, XvfbFramesAfterASlowFrameWaitForTheirOwnRefresh) {
  if (!shelltest::ProgramExists("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  shelltest::XvfbServer x("800x600x24");
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  testkit::ScratchDir dir;
  constexpr long long kSlow = 200;
  const DrawMode modes[] = {kDD32, kD3D32};
  std::vector<demo14::Run> runs;
  std::vector<fs::path> roots;
  for (const DrawMode& m : modes) {
    roots.push_back(dir / m.name);
    EffectsOptions o;
    o.effects = false;
    WriteEffectsProject(roots.back(), m.ini, o);
    runs.push_back(WindowRun(x, roots.back(), int(kSlow) + 200,
                             {"MORVANE_TEST_SLOW_FRAME=" + std::to_string(kSlow) + ":100"}));
  }
  const auto results = demo14::RunAll(runs, int(std::size(modes)));
  for (std::size_t i = 0; i < std::size(modes); ++i) {
    SCOPED_TRACE(modes[i].name);
    ExpectCleanRun(roots[i], results[i]);
    const fs::path trace = roots[i] / "trace.txt";
    const long long play = FirstPlayFrame(trace);
    ASSERT_GE(play, 0);
    ASSERT_LT(play, kSlow - 20) << "the slow frame is one of play";
    const std::vector<ShownFrame> all = ShownFrames(trace);
    const std::vector<ShownFrame> shown = ShownFrom(all, kSlow - 1);
    ASSERT_GE(shown.size(), 150u);
    ASSERT_EQ(shown[0].frame, kSlow - 1);
    ASSERT_EQ(shown[1].frame, kSlow);
    EXPECT_GE(shown[1].wall - shown[0].wall, 100) << "the frame took 100 ms";
    EXPECT_GE(shown[1].ready - shown[0].wall, 100) << "the frame was ready 100 ms after the one before was shown";
    // The six refreshes of its 100 ms are gone: it takes none of them.
    EXPECT_GE(shown[1].refresh - shown[0].refresh, 6u);
    // Every frame, the slow one and those after it among them, at the first
    // refresh left once it was ready: none makes up a missed one.
    EXPECT_EQ(DisplayFault(all), "");
  }
}

// ---- drawing ----------------------------------------------------------------------

platform::video::Frame ToVideoFrame(const demo14::Frame& f) {
  platform::video::Frame v;
  v.width = f.width;
  v.height = f.height;
  v.argb.resize(f.pixels.size());
  for (std::size_t i = 0; i < f.pixels.size(); ++i) v.argb[i] = 0xFF000000u | (f.pixels[i] & 0xFFFFFFu);
  return v;
}

// Pixels of the box where two frames differ: all of them, and those where
// the second shows something else than the opaque transmit colour. With
// fiveBits, colours count as the same when their top 5 bits of each
// channel are (a 16-bit DirectDraw screen keeps a sixth bit of green, the
// fixed-function back-end's 16-bit textures have 5 bits a channel).
struct Difference {
  int all = 0, notKey = 0;
};
Difference Differing(const demo14::Frame& a, const demo14::Frame& b, const Box& box, bool fiveBits = false) {
  Difference d;
  const std::uint32_t mask = fiveBits ? 0xF8F8F8u : 0xFFFFFFu;
  for (int y = box.y; y < box.y + box.h; ++y)
    for (int x = box.x; x < box.x + box.w; ++x) {
      if ((a.At(x, y) & mask) == (b.At(x, y) & mask)) continue;
      ++d.all;
      d.notKey += b.At(x, y) != 0xFF00FFu;
    }
  return d;
}

std::vector<demo14::Frame> RunFrames(const std::vector<fs::path>& roots, const std::vector<demo14::Run>& runs) {
  const auto results = demo14::RunAll(runs, 4);
  std::vector<demo14::Frame> frames(runs.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    ExpectCleanRun(roots[i], results[i]);
    EXPECT_TRUE(demo14::LoadFrame(roots[i] / "frame.bmp", frames[i])) << roots[i];
  }
  return frames;
}

// What the frame shows (reviewed by eye): on the grey-blue background and
// the floor, the hero at the left by a block; then a character of the first
// sheet with a lens of depth 4 over its middle (its cell magnified about the
// centre); at scale 2 a character under a lens of depth 10 set off by
// (2, 3) doubled, reaching over the floor; a striped character of the second
// sheet blurred with strength 0 (not drawn at all); one blurred with
// strength 2; and a lens character at scale 2 drawn last, after each of the
// others has used the work picture. A lens shows only its disc. Under the
// fixed-function back-end at 32 bits the characters draw as under
// DirectDraw: every frame taken from the work picture is the character's
// own, pixel for pixel. That includes a lens's rim, where the lens reads one pixel
// beyond the frame into a part of the work picture no frame was drawn
// into: both back-ends skip what is there (the fixed-function one's render
// targets start filled with the opaque transmit colour, which must not
// show as a magenta ring).
TEST(DrawingModes, GoldenLensAndBlurCharactersEqualInBothBackEnds) {
  testkit::ScratchDir dir;
  std::vector<fs::path> roots;
  std::vector<demo14::Run> runs;
  for (const DrawMode& m : {kDD32, kD3D32}) {
    roots.push_back(dir / m.name);
    WriteEffectsProject(roots.back(), m.ini);
    runs.push_back(StageRun(roots.back(), kEffectsStage, 60, "1\n"));
  }
  const auto frames = RunFrames(roots, runs);
  ASSERT_EQ(frames[0].width, 640);
  ASSERT_EQ(frames[1].width, 640);
  EXPECT_TRUE(gfxtest::MatchesGolden(ToVideoFrame(frames[0]), "drawing_modes_effects_DD32"));
  EXPECT_TRUE(gfxtest::MatchesGolden(ToVideoFrame(frames[1]), "drawing_modes_effects_D3D32"));
  for (const EffectChara& c : kEffectCharas) {
    SCOPED_TRACE(::testing::Message() << "character at column " << c.x);
    const Difference d = Differing(frames[0], frames[1], ScreenBox(c));
    EXPECT_EQ(d.all, 0);
  }
}

// A true-colour project at 16 bits (its own transparent colour green, as
// the project's system data gives it): the key stays the palette picture's
// magenta, and the project's colour is the file colour that true-colour
// pictures are keyed by. So the 24-bit sheet's green is transparent and its
// stripes show, and the 8-bit sheets, drawn for the palette picture's
// magenta, keep their key: no magenta box and no green anywhere (the
// characters run no effects here). Both back-ends draw the same stage, to
// the 5 bits a channel that both keep.
TEST(DrawingModes, TrueColourProjectAt16BitsDrawsTheSameInBothBackEnds) {
  testkit::ScratchDir dir;
  std::vector<fs::path> roots;
  std::vector<demo14::Run> runs;
  for (const DrawMode& m : {kDD16, kD3D16}) {
    roots.push_back(dir / m.name);
    EffectsOptions o;
    o.trueColour = true;
    o.effects = false;
    WriteEffectsProject(roots.back(), m.ini, o);
    runs.push_back(StageRun(roots.back(), kEffectsStage, 60, "1\n"));
  }
  const auto frames = RunFrames(roots, runs);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(roots[i].filename().string());
    ASSERT_EQ(frames[i].width, 640);
    std::map<std::uint32_t, int> colours;
    for (std::uint32_t p : frames[i].pixels) ++colours[p & 0xF8F8F8u];
    EXPECT_EQ(colours[0x00F800u], 0) << "the project's transparent colour shows";
    EXPECT_EQ(colours[0xF800F8u], 0) << "an 8-bit picture's key colour shows";
    auto shown = [&](const Box& box, const std::function<bool(std::uint32_t)>& is) {
      int n = 0;
      for (int y = box.y; y < box.y + box.h; ++y)
        for (int x = box.x; x < box.x + box.w; ++x) n += is(frames[i].At(x, y));
      return n;
    };
    // The striped second-sheet character shows its red stripes.
    EXPECT_GT(shown(ScreenBox(kEffectCharas[2]), [](std::uint32_t p) { return p == 0xFF0000u; }), 100);
    // Every character is drawn, and the background shows around it where
    // its cell is keyed (8-bit sheets and the 24-bit one alike).
    const std::uint32_t background = frames[i].At(600, 100);
    for (const EffectChara& c : kEffectCharas) {
      const Box box = ScreenBox(c);
      const int drawn = shown(box, [&](std::uint32_t p) { return p != background; });
      EXPECT_GT(drawn, box.w * box.h / 8) << "character at column " << c.x;
      EXPECT_LT(drawn, box.w * box.h) << "character at column " << c.x;
    }
  }
  // The caption line at the bottom is text, drawn by each back-end's own
  // font route; the stage above it is the same.
  EXPECT_EQ(Differing(frames[0], frames[1], {0, 0, 640, 448}, true).all, 0);
}

}  // namespace
