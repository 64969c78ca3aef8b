// A replay that cannot be played closes the game, and the report says
// why, through the whole program: one chosen in the replay list or in the
// open dialog that the reader cannot take (a file too large to read, a file
// cut short), and a replay list whose files are all gone when a replay
// ends and the list goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "tests/support/player_runs.h"
#include "tests/support/room_project.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using e2e::KeyPlan;
using namespace roomproject;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  return all;
}

}  // namespace

// The one replay of the folder is one the reader refuses: larger than any
// record file it reads (a sparse file of 300 MB, refused before a byte is
// read) or cut in its key channels. Chosen in the replay list, or typed in
// the open dialog of a project that uses the file dialogs, it closes the
// game (status 1) with the line "replay ... cannot be read", after the
// reader's own line (a damaged file, or one larger than the bound).
TEST(SavesAndReplays, AReplayThatCannotBeReadClosesTheGameWithItsLine) {
  testkit::ScratchDir dir;
  struct Row {
    const char* name;
    bool dialog;
    bool cut;  // else too large
  };
  const Row rows[] = {{"list-large", false, false}, {"list-cut", false, true}, {"dialog-large", true, false}};
  const std::string file = "A_bad.rcdx_992";
  std::vector<e2e::Run> runs;
  for (const Row& row : rows) {
    const fs::path root = dir / row.name;
    WriteProject(root);
    const fs::path bad = root / "user_data/rcdx" / file;
    if (row.cut) {
      WriteRoomReplay(root, "user_data\\rcdx\\" + file);
      auto bytes = testkit::ReadFile(bad);
      bytes.resize(bytes.size() - 40);
      fs::permissions(bad, fs::perms::owner_write, fs::perm_options::add);
      testkit::WriteFile(bad, bytes);
    } else {
      fs::create_directories(bad.parent_path());
      std::ofstream(bad).put('\0');
      fs::resize_file(bad, 300u << 20);
    }
    std::vector<std::string> env;
    if (row.dialog) {
      e2e::ChangeSystemData(root, [](SystemData& s) { s.m_bUseFileDialogs = 1; });
      testkit::WriteText(root / "ui.txt", "1536 type 1152 " + file + "\n1536 click 1\n");
      env.push_back("MORVANE_UI_SCRIPT=" + (root / "ui.txt").string());
    }
    // The dialog opens on the title's replay entry (button 1 there).
    runs.push_back(e2e::TracedRun(kPlayer, root, e2e::ReplayListRow(0), 400, {}, env));
  }
  const auto results = e2e::RunAll(runs, 3);
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.name);
    const auto& r = results[i];
    ASSERT_TRUE(r.exited) << e2e::Describe(r);
    EXPECT_EQ(r.exitCode, 1);
    const auto report = e2e::ReportLinesOf(dir / row.name);
    SCOPED_TRACE(Joined(report));
    EXPECT_EQ(e2e::CountLinesWith(report, "replay user_data\\rcdx\\" + file + " cannot be read"), 1);
    EXPECT_EQ(e2e::CountLinesWith(report, file), 2);
    // Nothing was played.
    EXPECT_TRUE(Starting(TraceLines(dir / row.name / "trace.txt"), "setup ").empty());
  }
}

// The list holds the chosen replay, which clears its stage, and one more.
// While the result screen waits for button 1 both files are deleted; when
// the list then goes on, no file of it is left: the game closes (status 1)
// with a line that says so.
TEST(SavesAndReplays, AReplayListWithNoFileLeftClosesTheGameWithItsLine) {
  testkit::ScratchDir dir;
  const fs::path root = dir.Path();
  WriteProject(root);
  WriteRoomReplay(root, "user_data\\rcdx\\A_clear.rcdx_992", true);
  WriteRoomReplay(root, "user_data\\rcdx\\B_other.rcdx_992");
  const fs::path folder = root / "user_data/rcdx";
  fs::last_write_time(folder / "B_other.rcdx_992", fs::last_write_time(folder / "A_clear.rcdx_992") + std::chrono::seconds(10));

  // Paced, so that the result screen waits long enough (4 s) for the files
  // to be deleted before button 1 comes.
  KeyPlan plan;
  plan.Append(e2e::ReplayListRow(0), 480).Press("Z");
  const fs::path stageTrace = root / "stage.txt";
  e2e::Run run = e2e::TracedRun(kPlayer, root, plan.Text(), 700, {}, {"MORVANE_STAGE_TRACE=" + stageTrace.string()},
                                true);
  const pid_t pid = shelltest::StartProcess(run.args, run.env);
  ASSERT_GT(pid, 0);
  auto resultScreen = [&] {
    std::ifstream in(stageTrace);
    for (std::string l; std::getline(in, l);)
      if (l.rfind("frame ", 0) == 0 && l.find(" state 4 ") != std::string::npos) return true;
    return false;
  };
  bool deleted = false;
  shelltest::ProcessResult r;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(run.timeoutMs);
  while (!shelltest::ProcessEnded(pid, r)) {
    if (std::chrono::steady_clock::now() > deadline) {
      shelltest::KillProcess(pid, r);
      break;
    }
    if (!deleted && resultScreen()) {
      for (const auto& e : fs::directory_iterator(folder)) fs::remove(e.path());
      deleted = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(deleted) << "the result screen never came";
  ASSERT_TRUE(r.exited) << e2e::Describe(r);
  EXPECT_EQ(r.exitCode, 1);
  const auto report = e2e::ReportLinesOf(root);
  SCOPED_TRACE(Joined(report));
  EXPECT_EQ(e2e::CountLinesWith(report, "no replay of the replay list is left"), 1);
  // The list was left after the result screen, far before the frame limit.
  EXPECT_LT(Starting(TraceLines(root / "trace.txt"), "play ").size(), 100u);
}
