// The same game in every drawing mode, through the running player: the
// demo's stages and a stage of lens and blur characters play to the same
// state on every frame under both back-ends at every depth; a stage's frame
// rate against the display's under VSync; in a window under Xvfb, frames
// follow the display's refreshes, also after a slow frame.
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
#include "tests/support/drawing_project.h"
#include "tests/support/effects_project.h"
#include "tests/support/gfx_golden.h"
#include "tests/support/player_runs.h"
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

// The effects project (effects_project.h).
using drawtest::Box;
using drawtest::EffectChara;
using drawtest::EffectsOptions;
using drawtest::kEffectCharas;
using drawtest::kEffectsStage;
using drawtest::ScreenBox;
using drawtest::WriteEffectsProject;

// ---- runs -------------------------------------------------------------------

std::string ReadText(const fs::path& path) {
  const auto bytes = testkit::ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// A headless run of `stage` for `frames` frames with keys, state hashes,
// trace and the last frame under root.
e2e::Run StageRun(const fs::path& root, const std::string& stage, int frames, const std::string& keys,
                  bool paced = false) {
  testkit::WriteText(root / "keys.txt", keys);
  std::vector<std::string> args = {kPlayer, "-C", root.string(), "--headless"};
  if (!paced) args.push_back("--unpaced");
  for (const std::string& a :
       {std::string("--frames"), std::to_string(frames), std::string("--keys"), (root / "keys.txt").string(),
        std::string("--state-hashes"), (root / "hashes.txt").string(), std::string("--trace"),
        (root / "trace.txt").string(), std::string("--dump-frame"), (root / "frame.bmp").string(), stage})
    args.push_back(a);
  return {args, {e2e::RuntimeEnv(root)}, 600000, paced};
}

void ExpectCleanRun(const fs::path& root, const shelltest::ProcessResult& r) {
  EXPECT_TRUE(r.exited && r.exitCode == 0) << root << ": " << e2e::Describe(r);
  for (const auto& l : e2e::ReportLinesOf(root)) {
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
TEST(WindowAndDisplay, EveryModePlaysTheSameGame) {
  testkit::ScratchDir dir;
  constexpr int kFrames = 600;
  struct Play {
    std::string name, stage, keys;
    bool demo;
  };
  std::vector<Play> plays;
  for (const e2e::StagePlay& p : e2e::StagePlays())
    plays.push_back({fs::path(p.file).stem().string(), p.file, e2e::StageClearKeys(p, 0), true});
  plays.push_back({"effects", kEffectsStage, kEffectsKeys, false});
  std::vector<e2e::Run> runs;
  std::vector<fs::path> roots;
  for (const Play& p : plays) {
    for (const DrawMode& m : kAllModes) {
      const fs::path root = dir / (p.name + "_" + m.name);
      if (p.demo) {
        e2e::CopyDemo(root);
        e2e::ReplaceFile(root / "System.ini", std::vector<std::uint8_t>(m.ini, m.ini + std::strlen(m.ini)));
      } else {
        WriteEffectsProject(root, m.ini);
      }
      runs.push_back(StageRun(root, p.stage, kFrames, p.keys));
      roots.push_back(root);
    }
  }
  const auto results = e2e::RunAll(runs, 8);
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
TEST(WindowAndDisplay, VSyncPacesAStageAtTheDisplayRate) {
  testkit::ScratchDir dir;
  constexpr int kFrames = 150;
  const DrawMode modes[] = {
      kD3D32,
      {"D3D32_novsync", "Direct3D=1\nWindowMode=1\nBpp=32\nVSync=0\nShowFps=0\nExit\n"},
      kDD32,
  };
  const double expected[] = {60, 30, 30};
  std::vector<e2e::Run> runs;
  std::vector<fs::path> roots;
  for (const DrawMode& m : modes) {
    roots.push_back(dir / m.name);
    EffectsOptions o;
    o.fps = 30;
    WriteEffectsProject(roots.back(), m.ini, o);
    runs.push_back(StageRun(roots.back(), kEffectsStage, kFrames, kEffectsKeys, true));
  }
  const auto results = e2e::RunAll(runs, 3);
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
e2e::Run WindowRun(const shelltest::XvfbServer& x, const fs::path& root, int frames,
                   const std::vector<std::string>& env = {}) {
  e2e::Run run = StageRun(root, kEffectsStage, frames, "1\n", true);
  run.args.erase(std::find(run.args.begin(), run.args.end(), "--headless"));
  run.args.push_back("--assume-active");
  std::vector<std::string> all = {e2e::RuntimeEnv(root),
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
TEST(WindowAndDisplay, XvfbWindowFramesFollowTheDisplay) {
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
  std::vector<e2e::Run> runs;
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
  const auto results = e2e::RunAll(runs, int(std::size(cases)));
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
  const unsigned processors = testkit::Processors();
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
TEST(WindowAndDisplay, XvfbFramesAfterASlowFrameWaitForTheirOwnRefresh) {
  if (!shelltest::ProgramExists("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  shelltest::XvfbServer x("800x600x24");
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  testkit::ScratchDir dir;
  constexpr long long kSlow = 200;
  const DrawMode modes[] = {kDD32, kD3D32};
  std::vector<e2e::Run> runs;
  std::vector<fs::path> roots;
  for (const DrawMode& m : modes) {
    roots.push_back(dir / m.name);
    EffectsOptions o;
    o.effects = false;
    WriteEffectsProject(roots.back(), m.ini, o);
    runs.push_back(WindowRun(x, roots.back(), int(kSlow) + 200,
                             {"MORVANE_TEST_SLOW_FRAME=" + std::to_string(kSlow) + ":100"}));
  }
  const auto results = e2e::RunAll(runs, int(std::size(modes)));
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

}  // namespace
