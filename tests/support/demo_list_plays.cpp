#include "tests/support/demo_list_plays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <unistd.h>
#include <vector>

#include "project/user_options.h"
#include "tests/support/testkit.h"

namespace listplays {

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

// c01-1 is the challenge list's first row, started at kListReady.
constexpr int kChallengeOrigin = kListReady + kStageStartDelay;

// c01-1 from the challenge list to its clear; with `backToList`, then F3
// (registers the ranking and opens the ranking view), Z (closes the view),
// Z (leaves the result for the challenge list) and C (the ranking panel).
KeyPlan ChallengePlay(bool backToList) {
  KeyPlan plan = FromTitle(kChallengeRow);
  plan.Press("Z").Append(e2e::StageClearKeys(C01(), kChallengeOrigin), ChallengeClear() + 4);
  if (backToList) plan.Press("F3", 25).Press("Z", 30).Press("Z", 40).Press("C");
  return plan;
}

// The plays in a folder of their own, removed when the test program ends.
struct Plays {
  Plays() {
    std::string tmpl = (fs::temp_directory_path() / "morvane-select-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) std::abort();
    root = buf.data();
    const fs::path& dir = root;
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
    results = e2e::RunAll(runs, static_cast<int>(runs.size()));
    names = {"challenge_before", "challenge_plain", "challenge", "challenge_clear",
             "challenge2",       "free_clear",      "free",      "free_last"};
  }
  ~Plays() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path root;
  std::vector<ProcessResult> results;
  std::vector<std::string> names;
};

const Plays& ThePlays() {
  static const Plays plays;
  return plays;
}

}  // namespace

void PrepareCopy(const fs::path& root, int replayOrder) {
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

void ExpectCleanRun(const fs::path& root, const ProcessResult& r) {
  SCOPED_TRACE(root.filename().string());
  EXPECT_TRUE(r.exited && r.exitCode == 0) << e2e::Describe(r);
  const auto lines = e2e::ReportLinesOf(root);
  EXPECT_FALSE(lines.empty());
  for (const auto& l : e2e::ErrorLines(lines)) ADD_FAILURE() << l;
}

bool SameRect(const Frame& a, const Frame& b, int x, int y, int w, int h) {
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i)
      if (a.At(i, j) != b.At(i, j)) return false;
  return true;
}

const e2e::StagePlay& C01() { return *e2e::FindStagePlay("data/levx/c01-1.levx"); }
int ChallengeClear() { return kChallengeOrigin + e2e::StageClearEnd(C01()); }

fs::path Root(const std::string& name) { return ThePlays().root / name; }

const ProcessResult& Result(const std::string& name) {
  const Plays& p = ThePlays();
  const auto it = std::find(p.names.begin(), p.names.end(), name);
  return p.results[static_cast<std::size_t>(it - p.names.begin())];
}

Frame LastFrame(const std::string& name) {
  Frame f;
  EXPECT_TRUE(e2e::LoadFrame(Root(name) / "last.bmp", f)) << name;
  return f;
}

}  // namespace listplays
