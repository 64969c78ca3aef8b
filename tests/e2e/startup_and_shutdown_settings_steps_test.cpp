// Start-up settings through the whole program, headless, each on the mini
// project with a "System.ini" the test writes: a NUL byte inside a value
// ends that value only (the lines after it are read), and a file that ends
// right after it ends early (report line, defaults); a window mode other
// than 0, 1 and 2 only moves the window to its stored place, keeping its
// size.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/fs.h"
#include "shell/boot_records.h"
#include "tests/support/player_runs.h"
#include "tests/support/shell_harness.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Runs f with the work root at root.
template <class F>
void AtRoot(const fs::path& root, F f) {
  const auto previous = platform::WorkRoot();
  platform::SetWorkRoot(root);
  f();
  platform::SetWorkRoot(previous);
}

struct Row {
  const char* name;
  std::string ini;
  std::function<void(const fs::path& root)> prepare;
  std::function<void(const fs::path& root, const shelltest::ProcessResult& r)> check;
};

}  // namespace

TEST(StartupAndShutdown, SettingsStepsThroughThePlayer) {
  using namespace std::string_literals;
  const std::string failed = "System.ini の読み込みに失敗しました！";
  const std::vector<Row> rows = {
      // The NUL ends "0" of the first WindowMode; the second line is read.
      {"NUL inside a value", "Direct3D=0\nWindowMode=0\0\nWindowMode=1\nShowFps=0\nExit\n"s, nullptr,
       [&](const fs::path& root, const shelltest::ProcessResult& r) {
         e2e::ExpectCleanRun(root, r);
         const auto lines = e2e::ReportLinesOf(root);
         EXPECT_TRUE(HasLine(lines, "Mode : Window")) << "the line after the NUL was not read";
         EXPECT_FALSE(HasLine(lines, failed));
       }},
      // Nothing after the NUL: the next key finds the end of the file.
      {"file ending after a NUL in a value", "Direct3D=0\nWindowMode=1\nShowFps=0\0"s, nullptr,
       [&](const fs::path& root, const shelltest::ProcessResult& r) {
         ASSERT_TRUE(r.exited) << e2e::Describe(r);
         EXPECT_EQ(r.exitCode, 0);
         EXPECT_TRUE(HasLine(e2e::ReportLinesOf(root), failed)) << "the file counted as read";
       }},
      // A NUL where a key is read still ends the file as read.
      {"NUL in a key", "Direct3D=0\nWindowMode=1\nShowFps=0\n\0garbage"s, nullptr,
       [&](const fs::path& root, const shelltest::ProcessResult& r) {
         e2e::ExpectCleanRun(root, r);
         EXPECT_FALSE(HasLine(e2e::ReportLinesOf(root), failed));
       }},
      // Window mode 3 with a stored place and a size of 1000 x 750: the
      // window goes to (100, 20) and keeps the client size it was made with.
      {"window mode 3", "Direct3D=0\nWindowMode=3\nShowFps=0\nExit\n",
       [](const fs::path& root) {
         AtRoot(root, [] {
           WindowPlacement p;
           p.m_nX = 100;
           p.m_nY = 20;
           p.m_nWidth = 1000;
           p.m_nHeight = 750;
           EXPECT_TRUE(p.Save(WindowPlacementPath));
         });
       },
       [](const fs::path& root, const shelltest::ProcessResult& r) {
         e2e::ExpectCleanRun(root, r);
         WindowPlacement back;
         AtRoot(root, [&] { ASSERT_TRUE(back.Load(WindowPlacementPath)); });
         EXPECT_EQ(back.m_nX, 100);
         EXPECT_EQ(back.m_nY, 20);
         EXPECT_EQ(back.m_nWidth, 640) << "the window was sized";
         EXPECT_EQ(back.m_nHeight, 480);
       }},
  };
  testkit::ScratchDir dir;
  std::vector<e2e::Run> runs;
  for (const Row& row : rows) {
    const fs::path root = dir / row.name;
    shelltest::WriteMiniProject(root, "");
    testkit::WriteFile(root / "System.ini", std::vector<std::uint8_t>(row.ini.begin(), row.ini.end()));
    fs::create_directories(root / "user_data");
    if (row.prepare) row.prepare(root);
    runs.push_back(e2e::TracedRun(kPlayer, root, "", 20));
  }
  const auto results = e2e::RunAll(runs, 4);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    rows[i].check(dir / rows[i].name, results[i]);
  }
}
