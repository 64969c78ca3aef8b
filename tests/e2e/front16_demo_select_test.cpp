// The challenge, free-play and replay lists of the demo project through the
// whole program, headless with scripted keys: each list started from the
// title, a stage started from it and cleared by its key script, what the
// play leaves (progress, ranking, replay), the rankings on the challenge
// list, and the replays of those plays listed, filtered, sorted and played
// back to the same result.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <unistd.h>

#include "platform/fs.h"
#include "progress/progress_data.h"
#include "progress/stage_adapters.h"
#include "progress/project_settings.h"
#include "progress/ranking.h"
#include "progress/save_slots.h"
#include "project/user_options.h"
#include "tests/support/player_runs.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using e2e::Frame;
using e2e::KeyPlan;
using shelltest::ProcessResult;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

// Title rows: new game, continue, challenge, free play, replay, options, quit.
constexpr int kChallengeRow = 2, kFreeRow = 3, kReplayRow = 4;
// The frame a list is ready for its first key when the title's choice was
// made by frame 120.
constexpr int kListReady = 200;
// From the press of button 1 that starts a stage in a list to the frame the
// stage's key script counts from: the list fades out and the stage fades in
// (11 frames), then "STAGE 1" and "GO!" hold the play still for 160 frames.
// The command-line test play skips the captions; with this offset run frame
// origin + k shows what the command-line run shows at its frame k (found by
// matching the dumped frames of both runs: the coins start turning on the
// same frame).
constexpr int kStageStartDelay = 171;

// The ranking name the options give (ranking registration by F3 under the
// options' name, so that no name entry is asked for).
const char* const kRankingName = "ZED";

// Runs `f` with the work root at `root` and the demo's project settings
// (two challenge stages, every ranking list on), as the player has them.
template <class F>
void AtRoot(const fs::path& root, F f) {
  FrontProjectSettings settings;
  settings.challengeCount = 2;
  for (auto& kind : settings.rankingEnabled) kind.fill(1);
  SetFrontProjectSettings(settings);
  const fs::path previous = platform::WorkRoot();
  platform::SetWorkRoot(root);
  f();
  platform::SetWorkRoot(previous);
  SetFrontProjectSettings(FrontProjectSettings{});
}

// A copy of the demo set up for these plays. "System.ini" saves every play
// as a replay ("Replay_AutomaticSave=2"). "Option.dat" registers rankings
// by F3 under kRankingName and sets the playback order option (1: the
// replay list keeps the cleared plays only).
void PrepareCopy(const fs::path& root, int replayOrder = 0) {
  e2e::CopyDemo(root);
  const auto ini = testkit::ReadFile(e2e::DemoMaster() / "System.ini");
  std::string text(ini.begin(), ini.end());
  const std::size_t exit = text.rfind("Exit\n");
  ASSERT_NE(exit, std::string::npos);
  text.insert(exit, "Replay_AutomaticSave=2\n");
  e2e::ReplaceFile(root / "System.ini", std::vector<std::uint8_t>(text.begin(), text.end()));
  fs::create_directories(root / "user_data");
  AtRoot(root, [&] {
    UserOptions options;
    options.m_nRankingMode = 1;
    options.m_strRankingName = kRankingName;
    options.m_nReplayOrder = replayOrder;
    ASSERT_TRUE(options.Save(kOptionPath));
  });
}

// From the title to the list on title row `row`.
KeyPlan FromTitle(int row) {
  KeyPlan plan;
  plan.At(60);
  for (int i = 0; i < row; ++i) plan.Press("DOWN");
  plan.Press("Z");
  return plan.At(kListReady);
}

e2e::Run PlayerRun(const fs::path& root, const KeyPlan& plan, int frames) {
  testkit::WriteText(root / "keys.txt", plan.Text());
  return {{kPlayer, "-C", root.string(), "--headless", "--unpaced", "--frames", std::to_string(frames), "--keys",
           (root / "keys.txt").string(), "--dump-frame", (root / "last.bmp").string()},
          {e2e::RuntimeEnv(root)},
          600000};
}

std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Every run ended by its frame count, with no checked-index or loading fault.
void ExpectCleanRun(const fs::path& root, const ProcessResult& r) {
  SCOPED_TRACE(root.filename().string());
  EXPECT_TRUE(r.exited && r.exitCode == 0) << e2e::Describe(r);
  const auto lines = e2e::ReportLinesOf(root);
  EXPECT_FALSE(lines.empty());
  for (const auto& l : e2e::ErrorLines(lines)) ADD_FAILURE() << l;
}

// True when the w x h rectangle at (x, y) is the same in both frames.
bool SameRect(const Frame& a, const Frame& b, int x, int y, int w, int h) {
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i)
      if (a.At(i, j) != b.At(i, j)) return false;
  return true;
}

// ---- the plays the three lists are shown with -----------------------------

const e2e::StagePlay& C01() { return *e2e::FindStagePlay("data/levx/c01-1.levx"); }
// c01-1 is the challenge list's first row, started at kListReady.
constexpr int kChallengeOrigin = kListReady + kStageStartDelay;
int ChallengeClear() { return kChallengeOrigin + e2e::StageClearEnd(C01()); }

// c01-1 from the challenge list to its clear; with `backToList`, then F3
// (registers the ranking and opens the ranking view), Z (closes the view),
// Z (leaves the result for the challenge list) and C (the ranking panel).
KeyPlan ChallengePlay(bool backToList) {
  KeyPlan plan = FromTitle(kChallengeRow);
  plan.Press("Z").Append(e2e::StageClearKeys(C01(), kChallengeOrigin), ChallengeClear() + 4);
  if (backToList) plan.Press("F3", 25).Press("Z", 30).Press("Z", 40).Press("C");
  return plan;
}

class Front16DemoSelect : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string tmpl = (fs::temp_directory_path() / "morvane-select-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) std::abort();
    s_root = new fs::path(buf.data());
    const fs::path& dir = *s_root;
    std::vector<e2e::Run> runs;

    // The challenge list before any play, its ranking panel shown (C).
    PrepareCopy(dir / "challenge_before");
    KeyPlan before = FromTitle(kChallengeRow);
    before.Press("C");
    runs.push_back(PlayerRun(dir / "challenge_before", before, before.Frame() + 15));
    // The same list on the same frame without C: no panel.
    PrepareCopy(dir / "challenge_plain");
    runs.push_back(PlayerRun(dir / "challenge_plain", FromTitle(kChallengeRow), before.Frame() + 15));

    // c01-1 from the challenge list: cleared, ranked, back on the list with
    // the ranking panel shown.
    PrepareCopy(dir / "challenge");
    const KeyPlan challenge = ChallengePlay(true);
    runs.push_back(PlayerRun(dir / "challenge", challenge, challenge.Frame() + 15));

    // The same play stopped on the frame its clear is on screen.
    PrepareCopy(dir / "challenge_clear");
    runs.push_back(PlayerRun(dir / "challenge_clear", ChallengePlay(false), ChallengeClear()));

    // The second challenge stage (second row), walked without its jumps: the
    // hero falls into the first pit and the play is saved uncleared.
    PrepareCopy(dir / "challenge2");
    {
      const e2e::StagePlay& c02 = *e2e::FindStagePlay("data/levx/c02-1.levx");
      const e2e::StagePlay noJumps{c02.file, {}, c02.goalColumn, false};
      KeyPlan plan = FromTitle(kChallengeRow);
      plan.Press("DOWN");
      const int origin = plan.Frame() + kStageStartDelay;
      plan.Press("Z").Append(e2e::StageClearKeys(noJumps, origin), origin + 700);
      runs.push_back(PlayerRun(dir / "challenge2", plan, plan.Frame()));
    }

    // Stage01 from the free list (third row): cleared and ranked.
    PrepareCopy(dir / "free");
    PrepareCopy(dir / "free_clear");
    {
      const e2e::StagePlay& s01 = *e2e::FindStagePlay("data/levx/Stage01.levx");
      KeyPlan plan = FromTitle(kFreeRow);
      plan.Press("DOWN").Press("DOWN");
      const int origin = plan.Frame() + kStageStartDelay;
      const int clear = origin + e2e::StageClearEnd(s01);
      plan.Press("Z").Append(e2e::StageClearKeys(s01, origin), clear + 4);
      runs.push_back(PlayerRun(dir / "free_clear", plan, clear));
      plan.Press("F3", 25).Press("Z", 15);
      runs.push_back(PlayerRun(dir / "free", plan, plan.Frame()));
    }
    // The free list's last entry, reached by wrapping up from the first:
    // started, then the run ends (the list remembers it at shutdown).
    PrepareCopy(dir / "free_last");
    {
      KeyPlan plan = FromTitle(kFreeRow);
      plan.Press("UP").Press("Z", 30);
      runs.push_back(PlayerRun(dir / "free_last", plan, plan.Frame()));
    }
    s_results = new std::vector<ProcessResult>(e2e::RunAll(runs, static_cast<int>(runs.size())));
    s_names = {"challenge_before", "challenge_plain", "challenge", "challenge_clear",
               "challenge2",       "free_clear",      "free",      "free_last"};
  }

  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(*s_root, ec);
    delete s_root;
    delete s_results;
    s_root = nullptr;
    s_results = nullptr;
  }

  static fs::path Root(const std::string& name) { return *s_root / name; }
  static const ProcessResult& Result(const std::string& name) {
    const auto it = std::find(s_names.begin(), s_names.end(), name);
    return (*s_results)[static_cast<std::size_t>(it - s_names.begin())];
  }
  static Frame LastFrame(const std::string& name) {
    Frame f;
    EXPECT_TRUE(e2e::LoadFrame(Root(name) / "last.bmp", f)) << name;
    return f;
  }

  static fs::path* s_root;
  static std::vector<ProcessResult>* s_results;
  static std::vector<std::string> s_names;
};

fs::path* Front16DemoSelect::s_root = nullptr;
std::vector<ProcessResult>* Front16DemoSelect::s_results = nullptr;
std::vector<std::string> Front16DemoSelect::s_names;

// ---- the replay list ----------------------------------------------------------

// The replays of three plays above, copied into a fresh copy of the demo
// (the plays ran side by side, each in its own copy, to save time). Their
// write times are set so that the date order differs from the name order
// in every place: with the names n0 < n1 < n2, n1 is the oldest, then n0,
// then n2.
struct ReplaySet {
  std::vector<fs::path> files;     // sorted by name
  std::vector<std::string> names;  // n0, n1, n2
  std::array<std::vector<std::string>, 4> orders;  // the list in each sort order
};

ReplaySet GatherReplays(const std::vector<fs::path>& plays) {
  ReplaySet set;
  for (const fs::path& root : plays)
    for (const std::string& name : FilesIn(root / "user_data/rcdx")) set.files.push_back(root / "user_data/rcdx" / name);
  std::sort(set.files.begin(), set.files.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
  for (const fs::path& f : set.files) set.names.push_back(f.filename().string());
  if (set.names.size() != 3) return set;
  const auto& n = set.names;
  set.orders[0] = {n[1], n[0], n[2]};
  set.orders[1] = {n[2], n[0], n[1]};
  set.orders[2] = {n[0], n[1], n[2]};
  set.orders[3] = {n[2], n[1], n[0]};
  return set;
}

void CopyReplays(const ReplaySet& set, const fs::path& root) {
  const fs::path folder = root / "user_data/rcdx";
  fs::create_directories(folder);
  // Minutes apart, an hour ago: far from any second boundary question.
  const auto base = fs::file_time_type::clock::now() - std::chrono::hours(1);
  const int minute[3] = {1, 0, 2};  // n0, n1, n2
  for (std::size_t i = 0; i < set.files.size(); ++i) {
    const fs::path to = folder / set.files[i].filename();
    fs::copy_file(set.files[i], to, fs::copy_options::overwrite_existing);
    fs::last_write_time(to, base + std::chrono::minutes(minute[i % 3]));
  }
}

// What the replay list remembers at shutdown: the row and the file name of
// the replay started from it, and the sort order.
ReplaySelectData RememberedReplay(const fs::path& root) {
  ReplaySelectData data;
  AtRoot(root, [&] { EXPECT_TRUE(data.Load(kReplaySelectPath)) << root; });
  return data;
}

TEST_F(Front16DemoSelect, ReplayListSortsFiltersAndPlaysBack) {
  ExpectCleanRun(Root("challenge"), Result("challenge"));
  ExpectCleanRun(Root("challenge2"), Result("challenge2"));
  ExpectCleanRun(Root("free"), Result("free"));
  const ReplaySet set = GatherReplays({Root("challenge"), Root("challenge2"), Root("free")});
  ASSERT_EQ(set.names.size(), 3u) << "the plays did not leave their replays";
  const std::string uncleared = set.names[0].find("_c02-1.") != std::string::npos   ? set.names[0]
                                : set.names[1].find("_c02-1.") != std::string::npos ? set.names[1]
                                                                                     : set.names[2];
  ASSERT_EQ(uncleared.find("_CLEAR_"), std::string::npos);

  struct Pick {
    std::string name;
    int order;        // sort order chosen with C
    int filter;       // the playback-order option
    int downs;        // rows moved down before Z
    int row;          // the row Z starts
    std::string file; // the replay on that row
  };
  std::vector<Pick> picks;
  // Each sort order, each row. The cursor is moved off the first row before
  // the sort changes: a change puts it back on the first row. Order 0 is
  // reached by four presses (3 wraps to 0).
  for (int order = 0; order < 4; ++order)
    for (int row = 0; row < 3; ++row)
      picks.push_back({"sort" + std::to_string(order) + "_" + std::to_string(row), order, 0, row, row,
                       set.orders[static_cast<std::size_t>(order)][static_cast<std::size_t>(row)]});
  // The playback-order option 1 keeps the cleared plays: two rows in date
  // order, the second press down wraps to the first.
  std::vector<std::string> cleared;
  for (const std::string& n : set.orders[0])
    if (n != uncleared) cleared.push_back(n);
  for (int downs = 0; downs < 3; ++downs)
    picks.push_back({"filter_" + std::to_string(downs), 0, 1, downs, downs % 2,
                     cleared[static_cast<std::size_t>(downs % 2)]});

  std::vector<e2e::Run> runs;
  for (const Pick& p : picks) {
    const fs::path root = Root(p.name);
    PrepareCopy(root, p.filter);
    CopyReplays(set, root);
    KeyPlan plan = FromTitle(kReplayRow);
    plan.Press("DOWN");
    for (int i = 0; i < (p.order == 0 ? 4 : p.order); ++i) plan.Press("C");
    for (int i = 0; i < p.downs; ++i) plan.Press("DOWN");
    plan.Press("Z", 30);
    runs.push_back(PlayerRun(root, plan, plan.Frame()));
  }
  // The challenge play's replay played back: its row in date order.
  const std::string played = std::string(FilesIn(Root("challenge") / "user_data/rcdx").at(0));
  const auto at = std::find(set.orders[0].begin(), set.orders[0].end(), played);
  ASSERT_NE(at, set.orders[0].end());
  const fs::path playback = Root("playback");
  PrepareCopy(playback);
  CopyReplays(set, playback);
  KeyPlan plan = FromTitle(kReplayRow);
  for (auto i = set.orders[0].begin(); i != at; ++i) plan.Press("DOWN");
  const int origin = plan.Frame() + kStageStartDelay;
  const int end = origin + e2e::StageClearEnd(C01());
  plan.Press("Z");
  runs.push_back(PlayerRun(playback, plan, end));

  const auto results = e2e::RunAll(runs, static_cast<int>(runs.size()));
  for (std::size_t i = 0; i < picks.size(); ++i) {
    const Pick& p = picks[i];
    SCOPED_TRACE(p.name);
    ExpectCleanRun(Root(p.name), results[i]);
    const ReplaySelectData remembered = RememberedReplay(Root(p.name));
    EXPECT_EQ(remembered.m_nSortOrder, p.order);
    EXPECT_EQ(remembered.m_nCursor, p.row);
    EXPECT_EQ(remembered.m_strFileName, p.file);
  }

  // The playback ends on the original play's frame at the same moment of the
  // stage: the hero at the goal, the score, the time left, the clear
  // caption, pixel for pixel. Only what the original play shows for its
  // ranking is left out: the result panel at (336, 224) and the line "F3:
  // register in the ranking" at the bottom (a replay registers no ranking).
  ExpectCleanRun(playback, results.back());
  Frame replayed;
  ASSERT_TRUE(e2e::LoadFrame(playback / "last.bmp", replayed));
  EXPECT_TRUE(e2e::ShowsClear(replayed)) << "the replay did not clear the stage";
  const Frame original = LastFrame("challenge_clear");
  ASSERT_EQ(replayed.width, original.width);
  ASSERT_EQ(replayed.height, original.height);
  auto sameOutside = [&](int x, int y, int w, int h) {
    for (int j = 0; j < original.height; ++j)
      for (int i = 0; i < original.width; ++i) {
        const bool masked = (i >= x && i < x + w && j >= y && j < y + h) || j >= 448;
        if (!masked && replayed.At(i, j) != original.At(i, j)) return false;
      }
    return true;
  };
  EXPECT_TRUE(sameOutside(330, 220, 250, 88)) << "the replay ended differently from its play";
  EXPECT_FALSE(SameRect(replayed, original, 0, 0, 640, 480)) << "the original play's result panel is missing";
  // Playing a replay writes none.
  EXPECT_EQ(FilesIn(playback / "user_data/rcdx").size(), 3u);
}

}  // namespace
