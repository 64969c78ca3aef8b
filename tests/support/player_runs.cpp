/*
 * Support for end-to-end runs of the player. The demo project is written once into a temporary
 * master folder, and each test gets a hard-linked copy of it. Runs are built as Run records
 * (arguments, environment, time limit) and started by RunAll, several at a time. Afterwards the
 * code reads what a run left behind: report lines, traces, sound logs and dumped BMP frames. Key
 * scripts are "FRAME KEY..." text lines built by WalkScript, KeyPlan and ShiftedKeys. The work
 * root and the front project settings are process-wide, so each helper that loads or saves data
 * sets them, does its work, then restores them.
 */
#include "tests/support/player_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "platform/fs.h"
#include "platform/video/bmp.h"
#include "progress/progress_data.h"
#include "progress/project_settings.h"
#include "progress/stage_adapters.h"
#include "project/project_database.h"
#include "project/system_data.h"
#include "project/world_map.h"
#include "stagedata/common_palette.h"
#include "stagedata/stage_context.h"
#include "stagedata/stage_record.h"
#include "tests/support/stage_builder.h"
#include "tests/support/testkit.h"
#include "tools/make_demo_project/demo_project.h"

namespace fs = std::filesystem;

namespace e2e {
namespace {

// The master folder, removed when the test program ends.
struct Master {
  // mkdtemp replaces the trailing XXXXXX with a unique name and creates the folder. Every later
  // test depends on this folder, so a failure aborts the whole program.
  Master() {
    std::string tmpl = (fs::temp_directory_path() / "morvane-demo-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) std::abort();
    path = buf.data();
    // The demo writers resolve their paths against the work root, so the root points at the new
    // folder only while they run.
    const fs::path previous = platform::WorkRoot();
    platform::SetWorkRoot(path);
    std::string error;
    ok = demo::WriteDemoProject(&error);
    platform::SetWorkRoot(previous);
    // The writers leave their records in the globals; later code starts
    // from the program's defaults.
    g_ProjectDatabase = ProjectDatabase();
    g_SystemData = SystemData();
    g_WorldMapData = WorldMapData();
    CommonPalette() = CommonPaletteData();
    WorkingStage().SetDefaults();
    SetDatabaseSizes(nullptr);
    // The failure is only printed here; DemoMaster aborts when it is first asked for the folder.
    if (!ok) std::fprintf(stderr, "demo project not written: %s\n", error.c_str());
  }
  ~Master() {
    std::error_code ec;
    // The error_code form keeps the destructor from throwing at program exit when removal fails.
    fs::remove_all(path, ec);
  }
  fs::path path;
  bool ok = false;
};

}  // namespace

const fs::path& DemoMaster() {
  // A function-local static, so the master is built on the first call only and removed when the
  // program exits.
  static Master master;
  // Checked on every call, so no test ever runs against a half-written master.
  if (!master.ok) std::abort();
  return master.path;
}

void CopyDemo(const fs::path& root) {
  const fs::path& from = DemoMaster();
  fs::create_directories(root);
  // A file's parent folder may appear before or after the file itself; create_directories on an
  // existing folder is harmless.
  for (const auto& e : fs::recursive_directory_iterator(from)) {
    const fs::path to = root / fs::relative(e.path(), from);
    if (e.is_directory()) {
      fs::create_directories(to);
      continue;
    }
    std::error_code ec;
    // When linking fails (for example, across file systems), ec is set and a real copy is made
    // instead. A hard-linked file shares its bytes with the master, so copies must replace files
    // rather than write into them.
    fs::create_hard_link(e.path(), to, ec);
    if (ec) fs::copy_file(e.path(), to, fs::copy_options::overwrite_existing);
  }
}

void ReplaceFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::error_code ec;
  // Removing the file first breaks the hard link. Writing in place would change the master and
  // every other copy. The error code hides the case where the file does not exist.
  fs::remove(path, ec);
  testkit::WriteFile(path, bytes);
}

void AddIniLines(const fs::path& root, const std::string& lines) {
  const auto ini = testkit::ReadFile(root / "System.ini");
  std::string text(ini.begin(), ini.end());
  // The lines go in just before the last "Exit\n", verbatim, so each should end in a newline. For
  // example, "A\nExit\n" plus "B=1\n" gives "A\nB=1\nExit\n". The ASSERT only returns from this
  // function.
  const std::size_t exit = text.rfind("Exit\n");
  ASSERT_NE(exit, std::string::npos);
  text.insert(exit, lines);
  ReplaceFile(root / "System.ini", std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::string RuntimeEnv(const fs::path& root) {
  // The folder must exist before the player starts.
  fs::create_directories(root / "run");
  return "XDG_RUNTIME_DIR=" + (root / "run").string();
}

std::vector<shelltest::ProcessResult> RunAll(const std::vector<Run>& runs, int parallel) {
  // An unpaced player keeps a processor busy: more runs at once than there
  // are processors only stretch each run towards its time limit. A new run
  // starts as soon as one ends.
  const int processors = static_cast<int>(testkit::Processors());
  // A value below 1 is treated as 1, so the loop can always start a run.
  parallel = std::max(1, parallel);
  using Clock = std::chrono::steady_clock;
  // index refers to both runs and results; until is the start time plus that run's limit.
  struct Running {
    std::size_t index;
    pid_t pid;
    Clock::time_point start, until;
  };
  std::vector<shelltest::ProcessResult> results(runs.size());
  std::vector<Running> running;
  std::size_t next = 0;
  // Counts only unpaced runs; paced runs are not checked against the processor count.
  auto busy = [&] {
    return std::count_if(running.begin(), running.end(), [&](const Running& r) { return !runs[r.index].paced; });
  };
  while (next < runs.size() || !running.empty()) {
    // Runs start strictly in order. An unpaced run that must wait for a processor also holds back
    // any paced runs after it. For example, with 2 processors, parallel 4 and all runs unpaced, at
    // most 2 run at once.
    while (next < runs.size() && static_cast<int>(running.size()) < parallel &&
           (runs[next].paced || busy() < processors)) {
      const Run& r = runs[next];
      const auto now = Clock::now();
      running.push_back({next, shelltest::StartProcess(r.args, r.env), now, now + std::chrono::milliseconds(r.timeoutMs)});
      ++next;
    }
    bool ended = false;
    for (auto it = running.begin(); it != running.end();) {
      shelltest::ProcessResult& result = results[it->index];
      // A run is reaped when it has ended or its deadline has passed.
      const bool done = shelltest::ProcessEnded(it->pid, result);
      if (!done && Clock::now() <= it->until) {
        ++it;
        continue;
      }
      // A run still going after its deadline is killed, and KillProcess records that in its
      // result.
      if (!done) shelltest::KillProcess(it->pid, result);
      // Time is measured when the run is reaped, so it can exceed the real run time by up to one
      // polling pause.
      result.elapsedMs =
          static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - it->start).count());
      it = running.erase(it);
      ended = true;
    }
    // The loop pauses only when nothing ended, so a freed slot is refilled at once.
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return results;
}

std::string Describe(const shelltest::ProcessResult& r) {
  return "exited " + std::to_string(r.exited) + " code " + std::to_string(r.exitCode) + " signal " +
         std::to_string(r.signal) + (r.timedOut ? " (timed out)" : "");
}

std::vector<std::string> ReportLinesOf(const fs::path& root) { return testkit::ReportLinesAt(root); }

// The argument order is: player, -C root, headless, frame count, trace, then --unpaced unless
// paced, the keys file when keys is non-empty, and finally extra. The environment starts with the
// runtime folder, followed by env.
Run TracedRun(const std::string& player, const fs::path& root, const std::string& keys, int frames,
              const std::vector<std::string>& extra, const std::vector<std::string>& env, bool paced) {
  std::vector<std::string> args = {player, "-C", root.string(), "--headless", "--frames", std::to_string(frames),
                                   "--trace", (root / "trace.txt").string()};
  if (!paced) args.push_back("--unpaced");
  if (!keys.empty()) {
    testkit::WriteText(root / "keys.txt", keys);
    args.push_back("--keys");
    args.push_back((root / "keys.txt").string());
  }
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<std::string> environment = {RuntimeEnv(root)};
  environment.insert(environment.end(), env.begin(), env.end());
#if defined(__SANITIZE_THREAD__)
  const int limitMs = 900000;
#else
  const int limitMs = 240000;
#endif
  // The brace initializer sets only args, env and timeoutMs; paced keeps its default.
  return {args, environment, limitMs};
}

// AtDemoRoot provides the demo's map size and challenge count, which the load needs. The path is
// in the game's backslash form.
void ChangeDemoSystemData(const fs::path& root, const std::function<void(SystemData&)>& change) {
  AtDemoRoot(root, [&] {
    SystemData sys;
    ASSERT_TRUE(sys.Load("data\\System.dat"));
    change(sys);
    std::error_code ec;
    fs::remove(root / "data/System.dat", ec);  // a hard link to the master: write a file of its own
    ASSERT_TRUE(sys.Save("data\\System.dat"));
  });
}

// The int is read and written in the host's byte order. Checking the expected value first makes a
// changed file layout fail at its offset instead of silently patching the wrong bytes.
void PatchInt(const fs::path& file, std::size_t offset, std::int32_t expected, std::int32_t value) {
  auto bytes = testkit::ReadFile(file);
  ASSERT_GE(bytes.size(), offset + 4);
  std::int32_t held = 0;
  std::memcpy(&held, bytes.data() + offset, 4);
  ASSERT_EQ(held, expected) << file << " at " << offset;
  std::memcpy(bytes.data() + offset, &value, 4);
  ReplaceFile(file, bytes);
}

Run PlayerRun(const fs::path& root, const std::string& keys, int frames, const std::vector<std::string>& extra,
              const std::vector<std::string>& env) {
  return TracedRun(MORVANE_PLAYER_PATH, root, keys, frames, extra, env);
}

shelltest::ProcessResult RunPlayer(const fs::path& root, const std::string& keys, int frames,
                                   const std::vector<std::string>& extra, const std::vector<std::string>& env,
                                   bool paced) {
  const Run run = TracedRun(MORVANE_PLAYER_PATH, root, keys, frames, extra, env, paced);
  return shelltest::RunProcess(run.args, run.env, run.timeoutMs);
}

// The frame-dump arguments go before extra, and the stage trace goes to stage.txt.
Run FrameDumpRun(const fs::path& root, int frames, const std::vector<std::string>& extra, const std::string& keys) {
  std::vector<std::string> args = {"--dump-frame", (root / "frame.bmp").string()};
  args.insert(args.end(), extra.begin(), extra.end());
  return TracedRun(MORVANE_PLAYER_PATH, root, keys, frames, args,
                   {"MORVANE_STAGE_TRACE=" + (root / "stage.txt").string()});
}

void RunAllClean(const std::vector<fs::path>& roots, const std::vector<Run>& runs) {
  // Runs and roots are paired by index, so roots needs at least as many entries as runs.
  const auto results = RunAll(runs, 4);
  for (std::size_t i = 0; i < runs.size(); ++i) ExpectCleanRun(roots[i], results[i]);
}

Run TracedGameRun(const fs::path& root, const std::string& keys, int frames, const std::vector<std::string>& extra,
                  const std::string& ui) {
  testkit::WriteText(root / "ui.txt", ui);
  std::vector<std::string> args = {"--dump-frame", (root / "last.bmp").string()};
  args.insert(args.end(), extra.begin(), extra.end());
  return TracedRun(MORVANE_PLAYER_PATH, root, keys, frames, args,
                   {"MORVANE_STAGE_TRACE=" + (root / "stage-trace.txt").string(),
                    "MORVANE_UI_SCRIPT=" + (root / "ui.txt").string()});
}

// No keys and no --trace. The stage path is the last argument, after the dump-frame pair. Box
// glyphs are switched on through the environment.
Run StageFileRun(const fs::path& root, const std::string& rel, int frames) {
#if defined(__SANITIZE_THREAD__)
  const int limitMs = 900000;
#else
  const int limitMs = 240000;
#endif
  return {{MORVANE_PLAYER_PATH, "-C", root.string(), "--headless", "--frames", std::to_string(frames), "--unpaced",
           "--dump-frame", (root / "frame.bmp").string(), rel},
          {RuntimeEnv(root), "MORVANE_STAGE_TRACE=" + (root / "stage-trace.txt").string(),
           "MORVANE_TEST_BOX_GLYPHS=1"},
          limitMs};
}

// With no X server, a default result is returned and the player never starts.
shelltest::ProcessResult RunWindowed(const fs::path& root, const std::vector<std::string>& extra) {
  shelltest::XvfbServer x("800x600x24");
  if (!x.Ok()) return {};
  std::vector<std::string> args = {MORVANE_PLAYER_PATH, "-C", root.string(), "--assume-active"};
  args.insert(args.end(), extra.begin(), extra.end());
  // The stage comes after extra, so extra can only add options.
  args.push_back("data/levx/Stage01.levx");
  // The display's system libraries keep memory to the end; the headless
  // runs check our own.
  return shelltest::RunProcess(args, x.WindowEnv({RuntimeEnv(root), "SDL_AUDIODRIVER=dummy"}), 90000);
}

Run SoundLoggedRun(const fs::path& root, const std::string& keys, int frames, const std::vector<std::string>& extraArgs,
                   const std::string& uiScript) {
  testkit::WriteText(root / "ui.txt", uiScript);
  Run run = TracedRun(MORVANE_PLAYER_PATH, root, keys, frames, extraArgs,
                      {"MORVANE_SOUND_LOG=" + (root / "sounds.txt").string(),
                       "MORVANE_UI_SCRIPT=" + (root / "ui.txt").string()});
  // This limit replaces TracedRun's, including the thread-sanitizer one.
  run.timeoutMs = 600000;
  return run;
}

// The keys file is always written and passed, even when keys is empty.
Run AnsweredRun(const fs::path& root, const std::string& keys, int frames, const std::string& answer,
                const std::string& uiScript) {
  testkit::WriteText(root / "keys.txt", keys);
  testkit::WriteText(root / "ui.txt", uiScript);
  return {{MORVANE_PLAYER_PATH, "-C", root.string(), "--headless", "--unpaced", "--frames", std::to_string(frames),
           "--keys", (root / "keys.txt").string(), "--trace", (root / "trace.txt").string()},
          {RuntimeEnv(root), "MORVANE_HEADLESS_ANSWERS=" + answer, "MORVANE_SOUND_LOG=" + (root / "sounds.txt").string(),
           "MORVANE_STAGE_TRACE=" + (root / "stage.txt").string(), "MORVANE_UI_SCRIPT=" + (root / "ui.txt").string()},
          300000};
}

Run DemoRun(const fs::path& root, const std::string& keys, int frames, const std::string& uiScript,
            const std::vector<std::string>& extraArgs) {
  testkit::WriteText(root / "keys.txt", keys);
  testkit::WriteText(root / "ui.txt", uiScript);
  std::vector<std::string> args = {MORVANE_PLAYER_PATH, "-C", root.string(), "--headless", "--unpaced", "--frames", std::to_string(frames),
                                   "--keys", (root / "keys.txt").string(), "--dump-frame", (root / "last.bmp").string()};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  return {args,
          {RuntimeEnv(root), "MORVANE_SOUND_LOG=" + (root / "sounds.txt").string(),
           "MORVANE_UI_SCRIPT=" + (root / "ui.txt").string()},
          600000};
}

// Unlike ChangeDemoSystemData, this one sets no project settings, resets the stage globals first,
// and saves to kSystemDataPath without removing the file first. EXPECT lets the change and the
// save run even when the load failed.
void ChangeSystemData(const fs::path& root, const std::function<void(SystemData&)>& change) {
  const auto previous = platform::WorkRoot();
  platform::SetWorkRoot(root);
  testkit::ResetStageGlobals();
  SystemData sys;
  EXPECT_TRUE(sys.Load(kSystemDataPath));
  change(sys);
  EXPECT_TRUE(sys.Save(kSystemDataPath));
  platform::SetWorkRoot(previous);
}

// The database is loaded and saved relative to root; EXPECT failures do not stop the change or the
// save.
void ChangeProjectDatabase(const fs::path& root, const std::function<void(ProjectDatabase&)>& change) {
  const auto previous = platform::WorkRoot();
  platform::SetWorkRoot(root);
  ProjectDatabase db;
  EXPECT_TRUE(LoadProjectDatabase(db));
  change(db);
  EXPECT_TRUE(SaveProjectDatabase(db));
  platform::SetWorkRoot(previous);
}

// A plain substring match on either marker.
std::vector<std::string> ErrorLines(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines)
    if (l.find("err V") != std::string::npos || l.find("err L") != std::string::npos) out.push_back(l);
  return out;
}

std::vector<std::string> FailureLines(const std::vector<std::string>& lines) {
  // Each line is added at most once, because the first matching word ends the inner loop.
  static const char* const kWords[] = {"Err",    "err ",   "失敗",    "エラー", "ません",  "破損",   "不正",
                                       "不足",   "！",     "cannot",  "failed", "refused", "did not"};
  std::vector<std::string> out;
  for (const auto& l : lines)
    for (const char* w : kWords)
      if (l.find(w) != std::string::npos) {
        out.push_back(l);
        break;
      }
  return out;
}

// Only the low 24 bits are compared, so a difference in the top byte alone does not count.
int DifferingPixels(const Frame& a, const Frame& b) {
  if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) return -1;
  int n = 0;
  for (std::size_t k = 0; k < a.pixels.size(); ++k) n += (a.pixels[k] & 0xFFFFFFu) != (b.pixels[k] & 0xFFFFFFu);
  return n;
}

int CountLinesWith(const std::vector<std::string>& lines, const std::string& text) {
  return static_cast<int>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

// out is left untouched when the BMP cannot be decoded.
bool LoadFrame(const fs::path& path, Frame& out) {
  const auto bytes = testkit::ReadFile(path);
  auto bmp = platform::video::DecodeBmp(bytes);
  if (!bmp) return false;
  out.width = bmp->width;
  out.height = bmp->height;
  out.pixels.assign(bmp->pixels.begin(), bmp->pixels.end());
  return true;
}

Frame WholeFrameOf(const fs::path& root, const std::string& name) {
  Frame f;
  EXPECT_TRUE(LoadFrame(root / name, f)) << root / name;
  // A missing or wrongly sized frame is replaced by a black 640 x 480 one, so callers using At
  // stay in range after the failure is recorded.
  if (f.width != 640 || f.height != 480) {
    ADD_FAILURE() << root << ": no whole frame";
    f.width = 640;
    f.height = 480;
    f.pixels.assign(640u * 480u, 0);
  }
  return f;
}

int PixelsOfColour(const Frame& f, std::uint32_t colour) {
  int n = 0;
  for (std::uint32_t p : f.pixels) n += (p & 0xFFFFFFu) == colour;
  return n;
}

int ColourCount(const Frame& f) {
  std::set<std::uint32_t> colours;
  for (std::uint32_t p : f.pixels) colours.insert(p & 0xFFFFFFu);
  return static_cast<int>(colours.size());
}

// The picture is read from the master, not from the copy at any root. Its top-left pixel sets the
// transparent colour for the whole picture.
bool ShowsPicturePart(const Frame& f, const std::string& picture, int sx, int sy, int w, int h, int dx, int dy) {
  const auto bytes = testkit::ReadFile(DemoMaster() / picture);
  auto bmp = platform::video::DecodeBmp(bytes);
  // Parts that fall outside either the picture or the frame give false rather than reading past an
  // edge.
  if (!bmp || sx + w > bmp->width || sy + h > bmp->height || dx + w > f.width || dy + h > f.height) return false;
  const std::uint32_t clear = bmp->Pixel(0, 0) & 0xFFFFFFu;
  int opaque = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = bmp->Pixel(sx + x, sy + y) & 0xFFFFFFu;
      if (p == clear) continue;
      ++opaque;
      if (f.At(dx + x, dy + y) != p) return false;
    }
  // A part that is all transparent never counts as shown.
  return opaque > 0;
}

// The 128 x 32 part at (0, 64) of Word.bmp, expected at (256, 192) of the frame.
bool ShowsClear(const Frame& f) { return ShowsPicturePart(f, "bmp/Word.bmp", 0, 64, 128, 32, 256, 192); }

// Sets the 20 x 15 map size only for this load and resets the settings afterwards; the work root
// is restored the same way.
bool LoadStorySlot(const fs::path& root, const char* name, ProgressData& out) {
  FrontProjectSettings settings;
  settings.mapWidth = 20;
  settings.mapHeight = 15;
  SetFrontProjectSettings(settings);
  // A slot carries whole character definitions, as the player writes them.
  UseCharaDefForCarriedCharacters();
  const auto previous = platform::WorkRoot();
  platform::SetWorkRoot(root);
  const bool ok = out.Load((std::string("user_data\\story\\") + name).c_str());
  platform::SetWorkRoot(previous);
  SetFrontProjectSettings(FrontProjectSettings{});
  return ok;
}

// ---- key scripts ------------------------------------------------------------

namespace {

// Shots (taps of X every 16 frames) from the stage's 60th frame on, against
// what walks up to the hero while it waits; two steps right and a few taps
// of Z for the guide's message before the walk, then RIGHT held from
// `start` for `walk` frames with the shots going on and Z held for 30
// frames (the hero's whole jump, 9 half blocks high) at each frame of
// `jumps`.
std::string WalkScript(int first, int start, int walk, const std::vector<int>& jumps) {
  // Only frames where the set of held keys changes get a line. last starts as "-", which no key
  // set equals, so frame first always gets one. An empty set writes a bare frame number, which
  // releases every key.
  std::string out;
  std::string last = "-";
  auto held = [&](int f) {
    std::string k;
    // Two steps towards the guide open his message; it waits for a fresh
    // press of Z, so Z is tapped (pressed and let go) after it opened.
    if (f >= start - 80 && f < start - 78) k = " RIGHT";
    // (f - start) is negative here, so the taps fall at start-60, start-40 and start-20. Each tap
    // is one frame, released on the next.
    if (f >= start - 60 && f < start && (f - start) % 20 == 0) k = " Z";
    if (f >= first + 59 && f < start + walk && (f - start) % 16 < 2) k += " X";
    if (f >= start && f < start + walk) {
      k += " RIGHT";
      for (int j : jumps)
        if (f >= j && f < j + 30) k += " Z";
    }
    return k;
  };
  // The loop runs one frame past the walk, so the final line releases RIGHT and everything else.
  for (int f = first; f <= start + walk + 1; ++f) {
    const std::string k = held(f);
    if (k != last) out += std::to_string(f) + k + "\n";
    last = k;
  }
  return out;
}

// Frames from the stage's origin to the start of the walk.
constexpr int kWalkStart = 240;

// The hero starts on column 2 and walks 3 pixels a frame once the start
// captions are over; a jump starts a column before each gap or step.
int JumpBefore(int start, int column) { return start + (column * 32 - 64 - 40) / 3; }
// Frames to walk from column 2 (64 px) to the goal column at 3 px a frame, plus 60. For goal 56:
// (1792 - 64) / 3 + 60 = 636.
int WalkFrames(const StagePlay& p) { return (p.goalColumn * 32 - 64) / 3 + 60; }

}  // namespace

const std::vector<StagePlay>& StagePlays() {
  // Each entry is the file, its jump columns, its goal column and twice.
  static const std::vector<StagePlay> plays = {
      {"data/levx/Stage01.levx", {18, 39}, 56, true},
      // The forest: onto the platform over columns 32-34 and on to the one
      // over 37-39 (a column later, the hero misses it and falls).
      {"data/levx/Stage02.levx", {15, 30, 35, 53}, 77, false},
      // The fort: over the gap before the raised ground of columns 31-40 and
      // the one before columns 63-74.
      {"data/levx/Stage03.levx", {13, 29, 41, 61, 75}, 97, true},
      {"data/levx/c01-1.levx", {}, 47, false},
      {"data/levx/c02-1.levx", {16, 34}, 56, false},
  };
  return plays;
}

// Exact string comparison. The pointer refers to the static table and stays valid for the whole
// program; the result is nullptr for a file not in the table.
const StagePlay* FindStagePlay(const std::string& file) {
  for (const StagePlay& p : StagePlays())
    if (file == p.file) return &p;
  return nullptr;
}

std::string StageClearKeys(const StagePlay& play, int origin) {
  // For Stage01 with origin 0, the walk starts at 240 and its first jump at 240 + (576 - 64 - 40)
  // / 3 = 397.
  const int start = origin + kWalkStart;
  std::vector<int> jumps;
  for (int c : play.jumpColumns) jumps.push_back(JumpBefore(start, c));
  return WalkScript(origin + 1, start, WalkFrames(play), jumps);
}

// For Stage01: 240 + 636 + 120 = 996 frames after origin.
int StageClearEnd(const StagePlay& play) { return kWalkStart + WalkFrames(play) + 120; }

KeyPlan& KeyPlan::At(int frame) {
  m_frame = frame;
  return *this;
}

KeyPlan& KeyPlan::Press(const char* key, int gap) {
  // For example, At(60).Press("Z") writes "60 Z\n61\n" and moves the next press to frame 75.
  m_text += std::to_string(m_frame) + ' ' + key + '\n' + std::to_string(m_frame + 1) + '\n';
  m_frame += gap;
  return *this;
}

// next is not checked against the frames in lines; the caller keeps them in order.
KeyPlan& KeyPlan::Append(const std::string& lines, int next) {
  m_text += lines;
  m_frame = next;
  return *this;
}

// DOWN is pressed at 60, 75 and 90, Z at 105, then the list presses start at 200. For row 2, DOWN
// at 200 and 215 gives origin 230, and after's frames are shifted by 230.
std::string FreePlayKeys(int row, const std::string& after, int* start) {
  // The title's free-play row, then the list once it is ready.
  constexpr int kFreePlayRow = 3, kFreeListReady = 200;
  KeyPlan plan;
  plan.At(60);
  for (int i = 0; i < kFreePlayRow; ++i) plan.Press("DOWN");
  plan.Press("Z").At(kFreeListReady);
  for (int i = 0; i < row; ++i) plan.Press("DOWN");
  const int origin = plan.Frame();
  plan.Press("Z");
  if (start) *start = origin;
  return plan.Text() + ShiftedKeys(after, origin);
}

// "5 Z" with origin 100 becomes "105 Z"; rest keeps its leading space. A line that does not start
// with a number, including a blank one, fails the extraction, leaves frame at 0 and rest empty,
// and comes out as a bare origin line.
std::string ShiftedKeys(const std::string& lines, int origin) {
  std::string text;
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) {
    std::istringstream w(line);
    int frame = 0;
    std::string rest;
    w >> frame;
    std::getline(w, rest);
    text += std::to_string(origin + frame) + rest + "\n";
  }
  return text;
}

Run StageTraceRun(const std::string& player, const fs::path& root, const std::string& keys, int frames,
                  const std::string& stage) {
  // The keys file path is in the arguments in both branches; each branch writes the file.
  std::vector<std::string> args = {player, "-C", root.string(), "--headless", "--unpaced", "--keys",
                                   (root / "keys.txt").string(), "--dump-frame", (root / "last.bmp").string()};
  // The run's frame limit is extended by origin, so frames counts from the press that starts the
  // stage.
  if (stage.empty()) {
    // The list's third entry.
    int origin = 0;
    testkit::WriteText(root / "keys.txt", FreePlayKeys(2, keys, &origin));
    args.insert(args.end(), {"--frames", std::to_string(origin + frames)});
  } else {
    // With no keys, a single line "1" with no key still gives the player a keys file.
    testkit::WriteText(root / "keys.txt", keys.empty() ? "1\n" : keys);
    args.insert(args.end(), {"--frames", std::to_string(frames), stage});
  }
  return {args, {RuntimeEnv(root), "MORVANE_STAGE_TRACE=" + (root / "trace.txt").string()}, 600000};
}

// SCOPED_TRACE tags every failure below with the copy's folder name. Each error line is reported
// as its own failure.
void ExpectCleanRun(const std::filesystem::path& root, const shelltest::ProcessResult& r) {
  SCOPED_TRACE(root.filename().string());
  EXPECT_TRUE(r.exited && r.exitCode == 0) << Describe(r);
  for (const auto& l : ErrorLines(ReportLinesOf(root))) ADD_FAILURE() << l;
}

void ExpectCleanScriptedRun(const fs::path& root, const shelltest::ProcessResult& r) {
  ExpectCleanRun(root, r);
  // The report's "UI script" line marks a dialog that the script had no answer for.
  EXPECT_FALSE(ReportHas(root, "UI script")) << root.filename() << ": a dialog the script did not expect";
}

bool ReportHas(const fs::path& root, const std::string& part) {
  for (const auto& l : ReportLinesOf(root))
    if (l.find(part) != std::string::npos) return true;
  return false;
}

// ---- what a run leaves --------------------------------------------------------

std::vector<std::string> FilesIn(const fs::path& folder) {
  // The error_code form gives an empty list for a missing folder instead of throwing. Sorting
  // makes the order stable, since directory order is unspecified.
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> ReplayFiles(const fs::path& root) { return FilesIn(root / "user_data/rcdx"); }

bool AnyLineHas(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

std::vector<std::string> LoaderLogEnv(const fs::path& root) {
  // The glibc loader writes its library log to files named after this prefix plus the process id.
  return {"LD_DEBUG=libs", "LD_DEBUG_OUTPUT=" + (root / "loader").string()};
}

std::string LoaderLog(const fs::path& root) {
  std::string log;
  // Files are joined in directory order, which is unspecified. This iterator has no error code, so
  // it throws when root does not exist.
  for (const auto& e : fs::directory_iterator(root)) {
    if (!StartsWith(e.path().filename().string(), "loader.")) continue;
    const auto bytes = testkit::ReadFile(e.path());
    log.append(bytes.begin(), bytes.end());
  }
  return log;
}

std::vector<std::string> LinesOf(const fs::path& file) {
  std::vector<std::string> lines;
  // A file that cannot be opened gives no lines. A CR before each LF is kept in the line.
  std::ifstream in(file);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// For "setup n=1 file=data/a.levx x=2" the result is "data/a.levx". With no space after the name,
// the length passed to substr exceeds what is left, so substr takes the rest of the line.
std::vector<std::string> StagesSetUp(const fs::path& trace) {
  std::vector<std::string> files;
  for (const auto& l : LinesOf(trace)) {
    if (l.rfind("setup ", 0) != 0) continue;
    const std::size_t at = l.find(" file=");
    if (at == std::string::npos) continue;
    files.push_back(l.substr(at + 6, l.find(' ', at + 6) - at - 6));
  }
  return files;
}

// The range is inclusive at both ends. Reading stops at the first entry that is not two numbers.
std::vector<int> SoundsIn(const fs::path& log, long long from, long long to) {
  std::vector<int> out;
  std::ifstream in(log);
  long long frame = 0;
  int sound = 0;
  while (in >> frame >> sound)
    if (frame >= from && frame <= to) out.push_back(sound);
  return out;
}

// A number given twice in numbers adds each matching sound twice.
std::vector<Sound> SoundsOf(const fs::path& log, long long from, long long to, std::initializer_list<int> numbers) {
  std::vector<Sound> out;
  std::ifstream in(log);
  Sound s{};
  while (in >> s.frame >> s.number) {
    if (s.frame < from || s.frame > to) continue;
    for (int n : numbers)
      if (n == s.number) out.push_back(s);
  }
  return out;
}

std::vector<long long> FramesOf(const std::vector<Sound>& sounds, int number) {
  std::vector<long long> out;
  for (const Sound& s : sounds)
    if (s.number == number) out.push_back(s.frame);
  return out;
}

// ---- tables of runs -------------------------------------------------------------

void RunRows(const fs::path& dir, const std::vector<Row>& rows, int parallel) {
  // first[i] is the index of row i's first run, with a final sentinel, so row i owns results
  // [first[i], first[i+1]). For example, rows with 2, 0 and 3 runs give 0, 2, 2, 5.
  std::vector<Run> runs;
  std::vector<std::size_t> first;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    first.push_back(runs.size());
    const fs::path root = dir / row.name;
    fs::create_directories(root);
    // Every row's prepare runs one after another before any run starts.
    for (Run& r : row.prepare(root)) runs.push_back(std::move(r));
  }
  first.push_back(runs.size());
  const auto results = RunAll(runs, parallel);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    rows[i].check(dir / rows[i].name,
                  std::vector<shelltest::ProcessResult>(results.begin() + std::ptrdiff_t(first[i]),
                                                        results.begin() + std::ptrdiff_t(first[i + 1])));
  }
}

// ---- keys through the front end of the small story projects ----------------------

KeyPlan NewGameIntoTheStage() {
  // Presses fall at: Z 60, Z 100, RIGHT 200, Z 215, UP 230, Z 245. The plan's Frame() ends at 260.
  KeyPlan plan;
  plan.At(60).Press("Z", 40).Press("Z");
  plan.At(200).Press("RIGHT").Press("Z").Press("UP").Press("Z");
  return plan;
}

KeyPlan ReplayListPlan(int row) {
  // DOWN is pressed at 60, 70, 80 and 90, Z at 100, then list rows every 10 frames from 160. For
  // row 0, the final Z falls at 160.
  KeyPlan plan;
  plan.At(60);
  for (int i = 0; i < 4; ++i) plan.Press("DOWN", 10);
  plan.Press("Z", 60);
  for (int i = 0; i < row; ++i) plan.Press("DOWN", 10);
  plan.Press("Z");
  return plan;
}

// Only the text; the frame where the plan ends is dropped.
std::string ReplayListRow(int row) { return ReplayListPlan(row).Text(); }

KeyPlan FirstReplay() { return ReplayListPlan(0); }

}  // namespace e2e
