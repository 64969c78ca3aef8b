// The window's close asks the quit question whatever SDL the player finds.
// An SDL before 2.0.22 adds a quit request of the program to the close of
// its last window; SDL_QUIT_ON_LAST_WINDOW_CLOSE=1 in the environment makes
// a newer one do the same. In a real window under Xvfb with that setting:
// the close and a click on "No" keep the game playing; the close and "Yes"
// end it in order with its saves; SIGTERM ends it in order without asking.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/messages.h"
#include "platform/text.h"
#include "tests/support/player_runs.h"
#include "tests/support/screen_shot.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using shelltest::ProcessResult;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;
// Title rows: new game, continue, challenge, free play, ...
constexpr int kFreeRow = 3;

std::string Text(const fs::path& file) {
  const auto b = testkit::ReadFile(file);
  return std::string(b.begin(), b.end());
}

int CountLines(const fs::path& file, const std::string& prefix) {
  int n = 0;
  for (const auto& l : e2e::LinesOf(file)) n += l.rfind(prefix, 0) == 0;
  return n;
}

TEST(WindowAndDisplay, XvfbTheQuitQuestionKeepsTheGameOnWhenSdlAddsAQuitToTheClose) {
  const std::string closer = MORVANE_WINDOW_CLOSE_PATH;
  if (closer.empty() || !shelltest::ProgramExists("Xvfb") || !shelltest::ProgramExists("xdotool"))
    GTEST_SKIP() << "Xvfb, xdotool or the X client library is not installed";
  const auto painted = testkit::PaintedBox(platform::Utf8ToSjis(reinterpret_cast<const char*>(u8"終了しますか？\n")),
                                           platform::Utf8ToSjis(reinterpret_cast<const char*>(u8"終了確認")),
                                           platform::MB_YESNO);
  const testkit::Point yes = testkit::BoxButton(painted, 0, 2), no = testkit::BoxButton(painted, 1, 2);
  struct Case {
    const char* name;
    // After "No": the game is left to end by SIGTERM; else "Yes" ends it.
    bool answerNo;
  } cases[] = {{"No, then SIGTERM", true}, {"Yes", false}};
  shelltest::XvfbServer x("800x600x24");
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  testkit::ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = dir / (c.answerNo ? "no" : "yes");
    e2e::CopyDemo(root);
    // Into the free list (the title asks no question).
    e2e::KeyPlan plan;
    plan.At(60);
    for (int i = 0; i < kFreeRow; ++i) plan.Press("DOWN");
    plan.Press("Z");
    testkit::WriteText(root / "keys.txt", plan.Text());
    const testkit::Point answer = c.answerNo ? no : yes;
    const std::string driver =
        std::string("#!/bin/sh\n") + shelltest::DriverWaits() +
        "root=\"$2\"\n"
        "\"$1\" -C \"$root\" --assume-active --keys \"$root/keys.txt\" --trace \"$root/trace.txt\" &\n"
        "pid=$!\n"
        "wid=$(xdotool search --sync --onlyvisible --pid $pid | head -n 1)\n"
        "wait_frame \"$root/trace.txt\" 200\n"
        "\"$3\" $wid\n"
        "wait_line \"$root/trace.txt\" '^quit-question'\n"
        // The box takes input once it is up (it logs itself as it shows).
        "wait_line \"$root/dialogs.txt\" .\n"
        "xdotool mousemove --window $wid " + std::to_string(answer.x) + " " + std::to_string(answer.y) +
        " click 1\n"
        "wait_line \"$root/trace.txt\" '^quit-answer' 10\n"
        "last() { awk '$1 == \"shown\" { n = $2 } END { print n + 0 }' \"$root/trace.txt\"; }\n"
        "at=$(last)\n"
        "wait_frame \"$root/trace.txt\" $((at + 60)) 10\n"
        "echo \"$at $(last)\" > \"$root/frames\"\n"
        "kill -TERM $pid 2>/dev/null\n"
        "for i in $(seq 1 200); do kill -0 $pid 2>/dev/null || break; sleep 0.05; done\n"
        "kill -0 $pid 2>/dev/null && kill -9 $pid\n"
        "wait $pid\n"
        "echo $? > \"$root/status\"\n";
    testkit::WriteText(root / "drive.sh", driver);
    fs::permissions(root / "drive.sh", fs::perms::owner_all);
    const ProcessResult r = shelltest::RunProcess(
        {(root / "drive.sh").string(), kPlayer, root.string(), closer},
        x.WindowEnv({e2e::RuntimeEnv(root), "SDL_QUIT_ON_LAST_WINDOW_CLOSE=1",
                     "MORVANE_TEST_DIALOG_LOG=" + (root / "dialogs.txt").string(),
                     std::string("TSAN_OPTIONS=suppressions=") + MORVANE_TSAN_SUPP}),
        120000);
    ASSERT_TRUE(r.exited && r.exitCode == 0) << e2e::Describe(r);
    const fs::path trace = root / "trace.txt";
    EXPECT_EQ(CountLines(trace, "quit-question"), 1) << "the close did not ask once (or SIGTERM asked)";
    EXPECT_EQ(CountLines(trace, c.answerNo ? "quit-answer no" : "quit-answer yes"), 1);
    long long at = 0, later = 0;
    ASSERT_EQ(std::sscanf(Text(root / "frames").c_str(), "%lld %lld", &at, &later), 2);
    if (c.answerNo)
      EXPECT_GE(later, at + 60) << "the game did not play on after No";
    else
      EXPECT_EQ(later, at) << "the game played on after Yes";
    EXPECT_EQ(Text(root / "status"), "0\n") << "the player did not end in order";
    for (const char* saved : {"Replay.dat", "Free.dat", "Window.dat"})
      EXPECT_TRUE(fs::exists(root / "user_data" / saved)) << saved << " was not saved at the end";
  }
}

}  // namespace
