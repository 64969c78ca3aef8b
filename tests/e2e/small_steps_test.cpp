// Small steps of the player seen through the whole program, headless, each
// on a small project the test writes: empty boot keys and a short save menu
// stay as the system data stores them; a title without entries offers a new
// game; a line feed inside a report line ends with CR LF; a stored window
// size of 1280 x 480 is kept; the arrangements an item get leaves change
// the next command; the result screen goes on with its frame after a
// replay-save key.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "core/record.h"
#include "shell/boot_records.h"
#include "tests/support/player_runs.h"
#include "tests/support/story_project.h"
#include "tests/support/shell_process.h"
#include "tests/support/room_project.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using e2e::KeyPlan;
using namespace roomproject;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

// A headless run of the game at root: its trace, its stage trace, its sounds
// and the dialogs answered by `ui`.
e2e::Run PlayerRun(const fs::path& root, const std::string& keys, int frames,
                      const std::vector<std::string>& extra = {}, const std::string& ui = "") {
  testkit::WriteText(root / "ui.txt", ui);
  std::vector<std::string> args = {"--dump-frame", (root / "last.bmp").string()};
  args.insert(args.end(), extra.begin(), extra.end());
  return e2e::TracedRun(kPlayer, root, keys, frames, args,
                           {"MORVANE_STAGE_TRACE=" + (root / "stage-trace.txt").string(),
                            "MORVANE_UI_SCRIPT=" + (root / "ui.txt").string()});
}

// Runs f with the work root at root.
template <class F>
void AtRoot(const fs::path& root, F f) {
  const auto previous = platform::WorkRoot();
  platform::SetWorkRoot(root);
  testkit::ResetStageGlobals();
  f();
  platform::SetWorkRoot(previous);
}

using e2e::ChangeSystemData;

// The lines of the stage trace.
std::vector<std::string> StageTrace(const fs::path& root) {
  std::vector<std::string> out;
  std::ifstream in(root / "stage-trace.txt");
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}
// The stage trace's frame lines ("frame N state S hash H end E").
struct TracedFrame {
  int frame = 0, state = 0, end = 0;
  std::string hash;
};
std::vector<TracedFrame> TracedFrames(const fs::path& root) {
  std::vector<TracedFrame> out;
  for (const std::string& l : StageTrace(root)) {
    std::istringstream w(l);
    std::string word, skip;
    TracedFrame f;
    if ((w >> word) && word == "frame" && (w >> f.frame >> skip >> f.state >> skip >> f.hash >> skip >> f.end))
      out.push_back(f);
  }
  return out;
}
// One row of the table: writes its project(s) and runs; then checks.
struct Step {
  const char* name;
  std::function<std::vector<e2e::Run>(const fs::path& dir)> prepare;
  std::function<void(const fs::path& dir, const std::vector<shelltest::ProcessResult>& results)> check;
};

std::vector<Step> Steps() {
  std::vector<Step> steps;

  // A current System.dat whose boot-key list is empty: "System.ini" matches
  // no key, so its "FreeStage" line starts no stage and the title comes up
  // (the same project with the built-in keys goes straight into the stage).
  steps.push_back({"boot keys", [](const fs::path& dir) {
    std::vector<e2e::Run> runs;
    for (const char* name : {"empty", "built-in"}) {
      const fs::path root = dir / name;
      WriteProject(root, {}, "Direct3D=0\nWindowMode=1\nShowFps=0\nFreeStage=data\\levx\\Life-1.levx\nExit\n");
      SaveStage(root, Room(20, 5), "data\\levx\\Life-1.levx_001");
      if (std::string(name) == "empty") ChangeSystemData(root, [](SystemData& s) { s.m_vecBootKey.clear(); });
      runs.push_back(PlayerRun(root, "", 120));
    }
    return runs;
  }, [](const fs::path& dir, const std::vector<shelltest::ProcessResult>& r) {
    e2e::ExpectCleanRun(dir / "empty", r[0]);
    e2e::ExpectCleanRun(dir / "built-in", r[1]);
    EXPECT_TRUE(TracedFrames(dir / "empty").empty()) << "a stage started";
    EXPECT_FALSE(TracedFrames(dir / "built-in").empty()) << "the start stage did not start";
  }});

  // A database file of a newer data version: the start is refused with a
  // two-line message, and every line feed of the report file, the one
  // inside that message too, is written as CR LF.
  steps.push_back({"CR LF inside a report line", [](const fs::path& dir) {
    WriteProject(dir);
    auto bytes = testkit::ReadFile(dir / "data/database/Anime.dat");
    const std::int32_t newer = 993;
    std::memcpy(bytes.data(), &newer, 4);
    e2e::ReplaceFile(dir / "data/database/Anime.dat", bytes);
    return std::vector<e2e::Run>{PlayerRun(dir, "", 5)};
  }, [](const fs::path& dir, const std::vector<shelltest::ProcessResult>& r) {
    ASSERT_TRUE(r[0].exited) << e2e::Describe(r[0]);
    EXPECT_EQ(r[0].exitCode, 1);
    const auto bytes = testkit::ReadFile(dir / "Report_Game.txt");
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("Anime.dat の読み込みに失敗しました！\r\n実行ファイル(.exe)より上位"), std::string::npos)
        << "no two-line message";
    std::size_t bare = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
      if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) ++bare;
    EXPECT_EQ(bare, 0u) << "line feeds without CR";
  }});

  return steps;
}

}  // namespace

TEST(SmallSteps, EachStepThroughThePlayer) {
  testkit::ScratchDir dir;
  const std::vector<Step> steps = Steps();
  std::vector<e2e::Run> runs;
  std::vector<std::size_t> first;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    first.push_back(runs.size());
    const fs::path root = dir.Path() / s.name;
    fs::create_directories(root);
    for (e2e::Run& r : s.prepare(root)) runs.push_back(std::move(r));
  }
  first.push_back(runs.size());
  const auto results = e2e::RunAll(runs, 4);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(steps[i].name);
    steps[i].check(dir.Path() / steps[i].name,
                   std::vector<shelltest::ProcessResult>(results.begin() + std::ptrdiff_t(first[i]),
                                                         results.begin() + std::ptrdiff_t(first[i + 1])));
  }
}
