// The boxes of a start in a real window (Xvfb, real input, screenshots
// judged against the box our painter draws): a start that fails shows its
// error box in a visible window, OK ends it with status 1, and SIGTERM while
// the box shows ends it too; a second start asks "二重起動" in a window of its
// own, and "No" ends it with status 3 while the first plays on. And a signal
// that comes while a dialog is open (the replay-save question) cancels it
// and ends the player in order with its saves, within a second.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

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

std::string Sjis(const char8_t* utf8) { return platform::Utf8ToSjis(reinterpret_cast<const char*>(utf8)); }

// The words of a file the driver wrote ("" when it wrote none).
std::string Words(const fs::path& file) {
  const auto b = testkit::ReadFile(file);
  std::string s(b.begin(), b.end());
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// Two numbers a driver wrote into a file; false when it wrote none.
bool TwoNumbers(const fs::path& file, long long& a, long long& b) {
  return std::sscanf(Words(file).c_str(), "%lld %lld", &a, &b) == 2;
}

bool WindowToolsMissing() {
  return !shelltest::ProgramExists("Xvfb") || !shelltest::ProgramExists("xdotool") ||
         !shelltest::ProgramExists("xwd");
}

// Shell lines for a driver: `shot NAME PID` dumps the screen to $dir/NAME.xwd
// and writes the client origin of PID's visible window to $dir/NAME.origin;
// `ends PID SECONDS` waits for PID to end (killing it after that long) and
// writes "STATUS MILLISECONDS" to $dir/ends-PID.
const char* kDriverTools =
    "shot() { xwd -root -silent > \"$dir/$1.xwd\"; "
    "w=$(xdotool search --onlyvisible --pid $2 2>/dev/null | head -n 1); "
    "[ -n \"$w\" ] && { eval $(xdotool getwindowgeometry --shell $w); echo \"$X $Y\" > \"$dir/$1.origin\"; "
    "echo $w > \"$dir/$1.window\"; }; }\n"
    "now() { echo $(( $(date +%s%N) / 1000000 )); }\n"
    "ends() { _s=$(now); _t=$(( $2 * 20 )); while kill -0 $1 2>/dev/null && [ $_t -gt 0 ]; do sleep 0.05; "
    "_t=$((_t - 1)); done; _e=$(now); kill -0 $1 2>/dev/null && kill -9 $1; wait $1; "
    "echo \"$? $((_e - _s))\" > \"$dir/ends-$1\"; }\n"
    // `await_shot NAME PID [SECONDS]` takes screenshots NAME.0, NAME.1, ...
    // until the test has seen the box in one (it writes that shot's number
    // to $dir/NAME.seen, and the driver copies its window to
    // $dir/NAME.window); each shot waits for the test's verdict first
    // ($dir/NAME.judged), so that no shot goes unjudged.
    "await_shot() { _t=$(( ${3:-30} * 20 )); _n=0; while :; do shot \"$1.$_n\" $2; "
    "echo $_n > \"$dir/$1.taken.new\"; mv \"$dir/$1.taken.new\" \"$dir/$1.taken\"; "
    "until [ -e \"$dir/$1.seen\" ] || [ \"$(cat \"$dir/$1.judged\" 2>/dev/null)\" = \"$_n\" ] || [ $_t -le 0 ]; "
    "do sleep 0.05; _t=$((_t - 1)); done; { [ -e \"$dir/$1.seen\" ] || [ $_t -le 0 ]; } && break; "
    "_n=$((_n + 1)); done; [ -e \"$dir/$1.seen\" ] && cp \"$dir/$1.$(cat \"$dir/$1.seen\").window\" \"$dir/$1.window\"; }\n";

// Judges a screenshot the driver took: the box is on the screen at the
// window's origin as our painter draws it.
void ExpectBoxShown(const fs::path& dir, const std::string& shot, const platform::video::Frame& painted) {
  long long ox = 0, oy = 0;
  ASSERT_TRUE(TwoNumbers(dir / (shot + ".origin"), ox, oy)) << "no visible window at the screenshot " << shot;
  platform::video::Frame screen;
  ASSERT_TRUE(testkit::ReadXwd(dir / (shot + ".xwd"), screen)) << shot;
  EXPECT_EQ(testkit::BoxPixelsDiffering(screen, int(ox), int(oy), painted), 0)
      << "the screenshot " << shot << " does not show the box";
}

bool BoxShown(const fs::path& dir, const std::string& shot, const platform::video::Frame& painted) {
  long long ox = 0, oy = 0;
  platform::video::Frame screen;
  return TwoNumbers(dir / (shot + ".origin"), ox, oy) && testkit::ReadXwd(dir / (shot + ".xwd"), screen) &&
         testkit::BoxPixelsDiffering(screen, int(ox), int(oy), painted) == 0;
}

// Runs a driver whose `await_shot NAME ...` waits for the box: judges each
// of its screenshots as it is taken, and tells the driver the first that
// shows the box. Then checks that one (or, when none showed it, the last
// one taken: the failure says what it showed).
ProcessResult RunDriverAwaitingBox(const std::vector<std::string>& args, const std::vector<std::string>& env,
                                   int timeoutMs, const fs::path& dir, const std::string& name,
                                   const platform::video::Frame& painted) {
  const pid_t pid = shelltest::StartProcess(args, env);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string judged, seen;
  ProcessResult r;
  while (!shelltest::ProcessEnded(pid, r)) {
    if (std::chrono::steady_clock::now() > until) {
      shelltest::KillProcess(pid, r);
      break;
    }
    const std::string taken = Words(dir / (name + ".taken"));
    if (!taken.empty() && taken != judged && seen.empty()) {
      const std::string shot = name + "." + taken;
      const bool shown = BoxShown(dir, shot, painted);
      if (shown) seen = taken;
      else if (!judged.empty())
        for (const char* ext : {".xwd", ".origin", ".window"}) fs::remove(dir / (name + "." + judged + ext));
      judged = taken;
      testkit::WriteText(dir / (name + ".verdict"), taken + "\n");
      fs::rename(dir / (name + ".verdict"), dir / (name + (shown ? ".seen" : ".judged")));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::string last = seen.empty() ? Words(dir / (name + ".taken")) : seen;
  if (last.empty()) ADD_FAILURE() << "no screenshot " << name << " was taken";
  else ExpectBoxShown(dir, name + "." + last, painted);
  return r;
}

// A start that fails in a window: the folder given (empty, or the demo with
// its System.dat cut to 100 bytes) makes InitGame refuse with an error box.
// The box comes on the screen (screenshots are taken until one shows it, as
// long as a busy machine takes to start the player); then it is answered
// (Return, a click on OK) or the player gets SIGTERM, and the player ends
// with status 1 within a few seconds.
TEST(StartupAndShutdown, XvfbAFailedStartShowsItsErrorBoxUntilAnsweredOrSignalled) {
  if (WindowToolsMissing()) GTEST_SKIP() << "Xvfb, xdotool or xwd is not installed";
  enum class Folder { Empty, CutSystemData };
  enum class End { Return, ClickOk, Sigterm };
  struct Case {
    const char* name;
    Folder folder;
    End end;
  } cases[] = {
      {"empty folder, Return", Folder::Empty, End::Return},
      {"empty folder, SIGTERM", Folder::Empty, End::Sigterm},
      {"System.dat cut to 100 bytes, a click on OK", Folder::CutSystemData, End::ClickOk},
      {"System.dat cut to 100 bytes, SIGTERM", Folder::CutSystemData, End::Sigterm},
  };
  const auto emptyBox = testkit::PaintedBox(
      Sjis(u8"「data」フォルダの作成に失敗…\n「default」フォルダに問題がある可能性があります。"), Sjis(u8"エラー"),
      platform::MB_OK);
  const auto systemBox = testkit::PaintedBox(Sjis(u8"data\\System.dat の読み込みに失敗…"), Sjis(u8"エラー"),
                                             platform::MB_OK);
  shelltest::XvfbServer x("800x600x24");
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  testkit::ScratchDir dir;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path run = dir / std::to_string(n++), root = run / "game";
    fs::create_directories(root);
    if (c.folder == Folder::CutSystemData) {
      e2e::CopyDemo(root);
      auto bytes = testkit::ReadFile(root / "data/System.dat");
      ASSERT_GT(bytes.size(), 100u);
      bytes.resize(100);
      e2e::ReplaceFile(root / "data/System.dat", bytes);
    }
    const auto& painted = c.folder == Folder::Empty ? emptyBox : systemBox;
    const testkit::Point ok = testkit::BoxButton(painted, 0, 1);
    const std::string answer =
        c.end == End::Sigterm ? "kill -TERM $pid\n"
        : c.end == End::Return
            ? "xdotool mousemove --window $(cat \"$dir/box.window\") 5 5 key Return\n"
            : "xdotool mousemove --window $(cat \"$dir/box.window\") " + std::to_string(ok.x) + " " +
                  std::to_string(ok.y) + " click 1\n";
    const std::string driver = std::string("#!/bin/sh\n") + "dir=\"$2\"\n" + kDriverTools +
                               "\"$1\" -C \"$dir/game\" --assume-active &\n"
                               "pid=$!\n"
                               "await_shot box $pid\n" +
                               answer + "ends $pid 10\necho $pid > \"$dir/pid\"\n";
    testkit::WriteText(run / "drive.sh", driver);
    fs::permissions(run / "drive.sh", fs::perms::owner_all);
    const ProcessResult r = RunDriverAwaitingBox(
        {(run / "drive.sh").string(), kPlayer, run.string()},
        x.WindowEnv({e2e::RuntimeEnv(run), std::string("TSAN_OPTIONS=suppressions=") + MORVANE_TSAN_SUPP}), 90000,
        run, "box", painted);
    ASSERT_TRUE(r.exited && r.exitCode == 0) << e2e::Describe(r);
    long long status = -1, ms = -1;
    ASSERT_TRUE(TwoNumbers(run / ("ends-" + Words(run / "pid")), status, ms));
    EXPECT_EQ(status, 1) << "the player did not end as a refused start (137: killed after 10 s)";
    // The report names the refused step: nothing else ended it.
    EXPECT_TRUE(e2e::ReportHas(root, "start-up refused")) << "the start was not refused";
    EXPECT_FALSE(fs::exists(root / "user_data/Window.dat")) << "the game started";
  }
}

// A second start in a window while a first player plays: the question is in
// a window of its own (screenshots until one shows it), drawn as our painter
// draws it; a click on "No" ends the second start with status 3, and the
// first plays on (60 more frames shown) and still ends in order on SIGTERM.
TEST(StartupAndShutdown, XvfbASecondStartAsksInAWindowOfItsOwn) {
  if (WindowToolsMissing()) GTEST_SKIP() << "Xvfb, xdotool or xwd is not installed";
  const auto painted = testkit::PaintedBox(
      Sjis(u8"既に起動しています。\n実行中のプログラムを閉じて再起動しますか？\n\nWould you like to restart the game?"),
      Sjis(u8"二重起動"), platform::MB_YESNO);
  const testkit::Point no = testkit::BoxButton(painted, 1, 2);
  testkit::ScratchDir dir;
  e2e::CopyDemo(dir / "first");
  e2e::CopyDemo(dir / "second");
  // The second start draws its box at zoom 1: a window of 640 x 480.
  const std::string driver =
      std::string("#!/bin/sh\n") + shelltest::DriverWaits() + "dir=\"$2\"\n" + kDriverTools +
      "\"$1\" -C \"$dir/first\" --assume-active --trace \"$dir/trace.txt\" &\n"
      "first=$!\n"
      "xdotool search --sync --onlyvisible --pid $first > /dev/null\n"
      "wait_frame \"$dir/trace.txt\" 30\n"
      "\"$1\" -C \"$dir/second\" --assume-active &\n"
      "second=$!\n"
      "await_shot box $second\n"
      "xdotool mousemove --window $(cat \"$dir/box.window\") " +
      std::to_string(no.x) + " " + std::to_string(no.y) +
      " click 1\n"
      "ends $second 10\n"
      "echo $second > \"$dir/second.pid\"\n"
      "last() { awk '$1 == \"shown\" { n = $2 } END { print n + 0 }' \"$dir/trace.txt\"; }\n"
      "at=$(last)\n"
      "wait_frame \"$dir/trace.txt\" $((at + 60)) 20\n"
      "echo \"$at $(last)\" > \"$dir/frames\"\n"
      "kill -TERM $first\n"
      "ends $first 20\n"
      "echo $first > \"$dir/first.pid\"\n";
  testkit::WriteText(dir / "drive.sh", driver);
  fs::permissions(dir / "drive.sh", fs::perms::owner_all);
  shelltest::XvfbServer x("800x600x24");
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  const ProcessResult r = RunDriverAwaitingBox(
      {(dir / "drive.sh").string(), kPlayer, dir.Path().string()},
      x.WindowEnv({e2e::RuntimeEnv(dir.Path()), std::string("TSAN_OPTIONS=suppressions=") + MORVANE_TSAN_SUPP}),
      120000, dir.Path(), "box", painted);
  ASSERT_TRUE(r.exited && r.exitCode == 0) << e2e::Describe(r);
  long long status = -1, ms = -1;
  ASSERT_TRUE(TwoNumbers(dir / ("ends-" + Words(dir / "second.pid")), status, ms));
  EXPECT_EQ(status, 3) << "the second start did not give way (137: killed after 10 s)";
  long long at = 0, later = 0;
  ASSERT_TRUE(TwoNumbers(dir / "frames", at, later));
  EXPECT_GE(later, at + 60) << "the first player did not play on";
  ASSERT_TRUE(TwoNumbers(dir / ("ends-" + Words(dir / "first.pid")), status, ms));
  EXPECT_EQ(status, 0) << "the first player did not end in order";
  for (const char* saved : {"Replay.dat", "Free.dat", "Window.dat"}) {
    EXPECT_TRUE(fs::exists(dir / "first/user_data" / saved)) << saved;
    EXPECT_FALSE(fs::exists(dir / "second/user_data" / saved)) << saved << " of the second start";
  }
}

// SIGTERM while a dialog is open: the replay-save question (F1 in a test
// play) or the quit question (the window's close in the free list). The
// dialog is cancelled as a close of the window cancels it (the question is
// answered No), and the player ends in order with status 0 within a second,
// with the saves of its end and no second question.
TEST(StartupAndShutdown, XvfbASignalEndsAPlayerShowingADialog) {
  if (WindowToolsMissing()) GTEST_SKIP() << "Xvfb, xdotool or xwd is not installed";
  const std::string closer = MORVANE_WINDOW_CLOSE_PATH;
  struct Case {
    const char* name;
    std::string args;  // after the game folder
    // Shell lines that open the dialog ($wid the window, $closer the closer).
    std::string open;
  } cases[] = {
      {"the replay-save question", "data/levx/Stage01.levx",
       // F1 until the question's sound (system sound 1) is logged: the
       // stage may still be loading on a busy machine.
       "for i in $(seq 1 40); do\n"
       "  grep -q ' 1$' \"$dir/sounds.txt\" 2>/dev/null && break\n"
       "  xdotool keydown F1; sleep 0.2; xdotool keyup F1; sleep 0.5\n"
       "done\n"
       "wait_line \"$dir/dialogs.txt\" '^105'\n"},
      {"the quit question", "--keys \"$dir/keys.txt\"",
       // The title's rows: new game, continue, challenge, free play.
       "wait_frame \"$dir/trace.txt\" 200\n"
       "\"$closer\" $wid\n"
       "wait_line \"$dir/trace.txt\" '^quit-question'\n"
       "wait_line \"$dir/dialogs.txt\" .\n"},
  };
  shelltest::XvfbServer x("800x600x24");
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  testkit::ScratchDir dir;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.open.find("$closer") != std::string::npos && closer.empty()) {
      std::printf("%s skipped: no window closer (the X client library is missing)\n", c.name);
      continue;
    }
    const fs::path run = dir / std::to_string(n++), root = run / "game";
    e2e::CopyDemo(root);
    e2e::AddIniLines(root, "Replay_On=2\n");  // F1 asks the replay-save question
    e2e::KeyPlan plan;
    plan.At(60).Press("DOWN").Press("DOWN").Press("DOWN").Press("Z");
    testkit::WriteText(run / "keys.txt", plan.Text());
    const std::string driver =
        std::string("#!/bin/sh\n") + shelltest::DriverWaits() + "dir=\"$2\"\ncloser=\"$3\"\n" + kDriverTools +
        "\"$1\" -C \"$dir/game\" --assume-active --trace \"$dir/trace.txt\" " + c.args + " &\n"
        "pid=$!\n"
        "wid=$(xdotool search --sync --onlyvisible --pid $pid | head -n 1)\n"
        "xdotool mousemove --window $wid 40 40\n" + c.open +
        "sleep 0.5\n"
        "kill -TERM $pid\n"
        "ends $pid 10\n"
        "echo $pid > \"$dir/pid\"\n";
    testkit::WriteText(run / "drive.sh", driver);
    fs::permissions(run / "drive.sh", fs::perms::owner_all);
    const ProcessResult r = shelltest::RunProcess(
        {(run / "drive.sh").string(), kPlayer, run.string(), closer},
        x.WindowEnv({e2e::RuntimeEnv(run), "MORVANE_SOUND_LOG=" + (run / "sounds.txt").string(),
                     "MORVANE_TEST_DIALOG_LOG=" + (run / "dialogs.txt").string(),
                     std::string("TSAN_OPTIONS=suppressions=") + MORVANE_TSAN_SUPP}),
        120000);
    ASSERT_TRUE(r.exited && r.exitCode == 0) << e2e::Describe(r);
    ASSERT_FALSE(e2e::LinesOf(run / "dialogs.txt").empty()) << "the dialog was not shown";
    long long status = -1, ms = -1;
    ASSERT_TRUE(TwoNumbers(run / ("ends-" + Words(run / "pid")), status, ms));
    EXPECT_EQ(status, 0) << "the player did not end in order (137: killed after 10 s)";
    EXPECT_LE(ms, 1000) << "the player took " << ms << " ms to end";
    for (const char* saved : {"Replay.dat", "Free.dat", "Window.dat"})
      EXPECT_TRUE(fs::exists(root / "user_data" / saved)) << saved << " was not saved at the end";
    EXPECT_TRUE(e2e::ReplayFiles(root).empty()) << "the cancelled question saved a replay";
    EXPECT_EQ(e2e::LinesOf(run / "dialogs.txt").size(), 1u) << "another dialog followed the signal";
    for (const auto& l : e2e::ErrorLines(e2e::ReportLinesOf(root))) ADD_FAILURE() << l;
  }
}

}  // namespace
