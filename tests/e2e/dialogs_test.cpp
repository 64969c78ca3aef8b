// Whole-program runs with dialogs: the drawing-mode question answered by a
// UI script headless, and clicked through with xdotool in a real window
// under Xvfb (with a screenshot of its Japanese texts); Escape in each of
// the game's own dialogs, by a UI script and by a real key; the window's
// close while a game dialog runs; in a real window, the replay-save
// question disables the game's window while it runs, and Escape leaves the
// quit question open.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/fs.h"
#include "platform/text.h"
#include "project/user_options.h"
#include "shell/boot_records.h"
#include "shell/dialog_drawmode.h"
#include "tests/support/drawn_box.h"
#include "tests/support/player_runs.h"
#include "tests/support/shell_harness.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"
#include "tests/support/xwd_shot.h"
#include "ui/dialog.h"
#include "ui/ui_script.h"

namespace fs = std::filesystem;
using e2e::FilesIn;
using e2e::KeyPlan;
using e2e::LinesOf;
using shelltest::ProcessResult;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;
const char* kAskIni = "Direct3D=2\nWindowMode=1\nShowFps=0\nExit\n";
const char* const kStage = "data/levx/Stage01.levx";
// Title rows: new game, continue, challenge, free play, replay, options, quit.
constexpr int kFreeRow = 3;

std::string RuntimeEnv(const testkit::ScratchDir& dir) {
  fs::create_directories(dir / "run");
  return "XDG_RUNTIME_DIR=" + (dir / "run").string();
}

std::string ReportText(const fs::path& root) {
  auto bytes = testkit::ReadFile(root / "Report_Game.txt");
  return std::string(bytes.begin(), bytes.end());
}

BootSettings StoredBoot() {
  BootSettings b;
  b.m_nDrawMode = -1;
  b.Load(BootSettingsPath);
  return b;
}

TEST(Dialogs, TheDrawingModeQuestionIsAskedOnlyOnce) {
  testkit::ScratchDir dir;
  shelltest::WriteMiniProject(dir.Path(), kAskIni);
  testkit::WriteText(dir / "answer.txt", "103 click 1003\n103 click 1004\n103 click 1000\n");
  testkit::WriteText(dir / "none.txt", "");
  auto run = [&](const char* script) {
    return shelltest::RunProcess({kPlayer, "-C", dir.Path().string(), "--headless", "--unpaced", "--frames", "20"},
                                 {RuntimeEnv(dir), "MORVANE_UI_SCRIPT=" + (dir / script).string()});
  };
  auto first = run("answer.txt");
  ASSERT_TRUE(first.exited);
  EXPECT_EQ(first.exitCode, 0);
  EXPECT_EQ(ReportText(dir.Path()).find("UI script"), std::string::npos) << ReportText(dir.Path());
  const BootSettings b = StoredBoot();
  EXPECT_EQ(b.m_nDrawMode, 0);
  EXPECT_EQ(b.m_bDoNotAsk, 1);
  // The next start asks nothing: a dialog would find no script step and fail.
  auto second = run("none.txt");
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_EQ(ReportText(dir.Path()).find("UI script"), std::string::npos) << ReportText(dir.Path());
  EXPECT_TRUE(fs::exists(dir / "user_data/Window.dat"));  // the game ran and closed
}

TEST(Dialogs, ACancelledDrawingModeQuestionEndsWithoutABootFile) {
  testkit::ScratchDir dir;
  shelltest::WriteMiniProject(dir.Path(), kAskIni);
  testkit::WriteText(dir / "cancel.txt", "103 click 1004\n103 click 1001\n");
  auto r = shelltest::RunProcess({kPlayer, "-C", dir.Path().string(), "--headless", "--unpaced", "--frames", "20"},
                                 {RuntimeEnv(dir), "MORVANE_UI_SCRIPT=" + (dir / "cancel.txt").string()});
  ASSERT_TRUE(r.exited);
  // A refused start: the report names the step, the status is not 0.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(ReportText(dir.Path()).find("start-up refused: the drawing mode question was cancelled"),
            std::string::npos)
      << ReportText(dir.Path());
  EXPECT_FALSE(fs::exists(dir / "user_data/Boot.dat"));
  EXPECT_FALSE(fs::exists(dir / "user_data/Window.dat"));  // the game never started
}

TEST(Dialogs, XvfbTheDrawingModeDialogIsClickedThroughAsPainted) {
  if (!shelltest::ProgramExists("Xvfb") || !shelltest::ProgramExists("xdotool") ||
      !shelltest::ProgramExists("xwd")) {
    GTEST_SKIP() << "Xvfb, xdotool or xwd is not installed";
  }
  testkit::ScratchDir dir;
  shelltest::WriteMiniProject(dir.Path(), kAskIni);
  // The dialog stands at (133, 104) of the 640 x 480 client area; the points
  // clicked: DirectDraw (1003), do not ask again (1004), Start (1000).
  // The screenshot is taken a second after the dialog log names the dialog.
  const std::string driver =
      "#!/bin/sh\n" + shelltest::DriverWaits() +
      "\"$1\" -C \"$2\" --assume-active --frames 30 &\n"
      "pid=$!\n"
      "wid=$(xdotool search --sync --onlyvisible --pid $pid | head -n 1)\n"
      "wait_line \"$2/dialogs.txt\" '^103'\n"
      "sleep 1\n"
      "eval $(xdotool getwindowgeometry --shell $wid)\n"
      "echo \"$X $Y\" > \"$2/origin.txt\"\n"
      "xwd -root -silent > \"$2/shot.xwd\"\n"
      "xdotool mousemove --window $wid 230 185 click 1\n"
      "sleep 0.3\n"
      "xdotool mousemove --window $wid 160 345 click 1\n"
      "sleep 0.3\n"
      "xdotool mousemove --window $wid 300 300 click 1\n"
      "wait $pid\n";
  testkit::WriteText(dir / "drive.sh", driver);
  fs::permissions(dir / "drive.sh", fs::perms::owner_all);
  shelltest::XvfbServer x("1920x1080x24");
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  const std::vector<std::string> env =
      x.WindowEnv({RuntimeEnv(dir), "MORVANE_TEST_DIALOG_LOG=" + (dir / "dialogs.txt").string(),
                   std::string("TSAN_OPTIONS=suppressions=") + MORVANE_TSAN_SUPP});
  auto r = shelltest::RunProcess({(dir / "drive.sh").string(), kPlayer, dir.Path().string()}, env, 90000);
  ASSERT_TRUE(r.exited) << "the player did not end (the dialog was not clicked through)";
  EXPECT_EQ(r.exitCode, 0);
  const BootSettings b = StoredBoot();
  EXPECT_EQ(b.m_nDrawMode, 0);
  EXPECT_EQ(b.m_bDoNotAsk, 1);
  EXPECT_TRUE(fs::exists(dir / "user_data/Window.dat"));  // the game started and closed

  // The screenshot shows the dialog as our painter draws it, texts included.
  platform::video::Frame shot;
  ASSERT_TRUE(testkit::ReadXwd(dir / "shot.xwd", shot)) << testkit::ReadFile(dir / "shot.xwd").size() << " bytes";
  int ox = 0, oy = 0;
  {
    auto t = testkit::ReadFile(dir / "origin.txt");
    ASSERT_EQ(std::sscanf(std::string(t.begin(), t.end()).c_str(), "%d %d", &ox, &oy), 2);
  }
  std::int32_t mode = 1, ask = 0;
  DrawModeDialog d(&mode, &ask, 0, "");
  auto script = std::make_shared<ui::UiScript>();
  std::string error;
  ASSERT_TRUE(script->Parse("103 cancel\n", &error)) << error;
  ui::SetUiScript(script);
  d.DoModal();
  ui::SetUiScript(nullptr);
  platform::video::Frame black;
  black.width = 640;
  black.height = 480;
  black.argb.assign(640 * 480, 0xFF000000u);
  const auto want = d.Draw(black);
  // Where the painter put the dialog on the screen.
  const testkit::DrawnBox box = testkit::DrawnBoxOver(want, 0xFF000000u);
  ASSERT_TRUE(box.found);
  ASSERT_EQ(box.Width(), d.Width());
  ASSERT_EQ(box.Height(), d.Height());
  int differing = 0, textPixels = 0;
  // The rows below the caption (the caption names the game, which the mini project leaves empty).
  for (int y = box.top + ui::kCaptionHeight; y < box.bottom; ++y) {
    for (int x = box.left; x < box.right; ++x) {
      const std::uint32_t w = want.At(x, y) & 0xFFFFFF;
      if (w == 0) ++textPixels;
      if (shot.At(ox + x, oy + y) != w) ++differing;
    }
  }
  EXPECT_GT(textPixels, 500);  // the texts are there to compare
  EXPECT_EQ(differing, 0);
}

// ---- Escape in the game's dialogs -----------------------------------------

// The demo from the title to the options' ranking name (row 5 of both
// menus); after the name entry, button 2 leaves the options, which writes
// Option.dat.
std::string ToTheNameEntryKeys() {
  e2e::KeyPlan plan;
  plan.At(60);
  for (int i = 0; i < 5; ++i) plan.Press("DOWN");
  plan.Press("Z").At(200);
  for (int i = 0; i < 5; ++i) plan.Press("DOWN");
  plan.Press("Z").Press("X", 25);
  return plan.Text();
}

// Runs f with the work root at root.
void AtRoot(const fs::path& root, const std::function<void()>& f) {
  const fs::path previous = platform::WorkRoot();
  platform::SetWorkRoot(root);
  f();
  platform::SetWorkRoot(previous);
}

using e2e::AddIniLines;

// One of the game's dialogs reached in a run of the player: the game folder
// made, the arguments after "-C root" ("$root" stands for the folder), the
// answer after Escape as UI-script steps and as real keys (shell lines:
// `seen KEY` presses the key and waits until the window shows what it did,
// such as the focus moved, before the next), and what the answer leaves in
// the folder.
struct GameDialogRun {
  const char* name;
  int dialog;
  std::function<void(const fs::path&)> prepare;
  std::vector<std::string> args;
  std::string scriptAnswer;
  std::string keyAnswer;
  std::function<void(const fs::path&)> check;
};

std::vector<GameDialogRun> GameDialogRuns() {
  // With the pointer untouched since the dialog placed it, a click lands on OK.
  return {
      {"drawing mode", 103, [](const fs::path& root) { shelltest::WriteMiniProject(root, kAskIni); },
       {"--frames", "30"},
       // From Start to the first radio button, then the arrow to DirectDraw.
       "103 key tab\n103 key tab\n103 key tab\n103 key down\n103 key return\n",
       "seen Tab\nseen Tab\nseen Tab\nseen Down\nxdotool key Return\n",
       [](const fs::path& root) {
         BootSettings b;
         b.m_nDrawMode = -1;
         bool loaded = false;
         AtRoot(root, [&] { loaded = b.Load(BootSettingsPath); });
         ASSERT_TRUE(loaded) << "the question was not answered";
         EXPECT_EQ(b.m_nDrawMode, 0);
         EXPECT_TRUE(fs::exists(root / "user_data/Window.dat"));  // the game started and closed
       }},
      {"name entry", 102,
       [](const fs::path& root) {
         e2e::CopyDemo(root);
         testkit::WriteText(root / "keys.txt", ToTheNameEntryKeys());
       },
       {"--frames", "400", "--keys", "$root/keys.txt"}, "102 type 1003 abc\n102 key return\n",
       "xdotool type --delay 150 abc\nsleep 0.5\nxdotool click 1\n",
       [](const fs::path& root) {
         UserOptions o;
         bool loaded = false;
         AtRoot(root, [&] { loaded = o.Load(kOptionPath); });
         ASSERT_TRUE(loaded);
         EXPECT_EQ(o.m_strRankingName, "abc");
       }},
      {"replay save", 105,
       [](const fs::path& root) {
         e2e::CopyDemo(root);
         AddIniLines(root, "Replay_On=2\n");  // F1 asks the replay-save question
         testkit::WriteText(root / "keys.txt", "1\n120 F1\n121\n");
       },
       {"--frames", "200", "--keys", "$root/keys.txt", "data/levx/Stage01.levx"},
       // Focus on Cancel; Tab goes round to the first button, saved as cleared.
       "105 key tab\n105 key return\n", "seen Tab\nxdotool key Return\n",
       [](const fs::path& root) {
         std::vector<std::string> saved;
         std::error_code ec;
         for (const auto& e : fs::directory_iterator(root / "user_data/rcdx", ec))
           saved.push_back(e.path().filename().string());
         ASSERT_EQ(saved.size(), 1u) << "the play was not saved";
         EXPECT_NE(saved[0].find("_CLEAR_"), std::string::npos) << saved[0];
       }},
  };
}

std::vector<std::string> WithRoot(const std::vector<std::string>& args, const fs::path& root) {
  std::vector<std::string> out;
  for (std::string a : args) {
    if (a.rfind("$root", 0) == 0) a = root.string() + a.substr(5);
    out.push_back(a);
  }
  return out;
}

// Escape as a UI-script step in each game dialog: the dialog stays open for
// the steps after it, which answer it as they would without the Escape.
TEST(Dialogs, EscapeLeavesEachGameDialogOpen) {
  testkit::ScratchDir dir;
  const auto runs = GameDialogRuns();
  std::vector<e2e::Run> jobs;
  for (const auto& c : runs) {
    const fs::path root = dir / c.name;
    fs::create_directories(root);
    c.prepare(root);
    testkit::WriteText(root / "ui.txt", std::to_string(c.dialog) + " key escape\n" + c.scriptAnswer);
    std::vector<std::string> args = {kPlayer, "-C", root.string(), "--headless", "--unpaced"};
    for (const auto& a : WithRoot(c.args, root)) args.push_back(a);
    jobs.push_back({args,
                    {e2e::RuntimeEnv(root), "MORVANE_UI_SCRIPT=" + (root / "ui.txt").string(),
                     "MORVANE_TEST_DIALOG_LOG=" + (root / "dialogs.txt").string()},
                    600000});
  }
  const auto results = e2e::RunAll(jobs, 3);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(runs[i].name);
    const fs::path root = dir / runs[i].name;
    EXPECT_TRUE(results[i].exited && results[i].exitCode == 0) << e2e::Describe(results[i]);
    const std::string report = ReportText(root);
    EXPECT_EQ(report.find("UI script"), std::string::npos) << report;
    runs[i].check(root);
  }
}

// Runs each game dialog's project in a window under Xvfb: once the dialog
// log names the dialog, the shell lines `act` gives run against it ($pid is
// the player, $wid its window, $3 the extra argument; `seen KEY` presses a
// key and waits until the window's picture changes, up to 60 s, so that a
// busy machine never has the next key arrive before the last one acted),
// then the player has 30 s to end and `check` looks at the result.
template <typename Act, typename Check>
void DriveEachGameDialog(Act act, const std::string& extra, Check check) {
  testkit::ScratchDir dir;
  shelltest::XvfbServer x("1920x1080x24");
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  for (const auto& c : GameDialogRuns()) {
    SCOPED_TRACE(c.name);
    const fs::path root = dir / c.name;
    fs::create_directories(root);
    c.prepare(root);
    std::string args;
    for (const auto& a : c.args) args += " \"" + a + "\"";
    // The dialog is on the screen once the dialog log names it.
    const std::string driver =
        "#!/bin/sh\n"
        "root=\"$2\"\n"
        "\"$1\" -C \"$root\" --assume-active" + args + " &\n"
        "pid=$!\n"
        "wid=$(xdotool search --sync --onlyvisible --pid $pid | head -n 1)\n"
        "shot() { xwd -id $wid -silent | md5sum; }\n"
        "seen() { _h=$(shot); xdotool key \"$1\"; _t=1200; "
        "while [ \"$(shot)\" = \"$_h\" ] && [ $_t -gt 0 ]; do sleep 0.05; _t=$((_t - 1)); done; }\n"
        "for i in $(seq 1 600); do cut -f1 \"$root/dialogs.txt\" 2>/dev/null | grep -qx " +
        std::to_string(c.dialog) + " && break; sleep 0.1; done\n"
        "sleep 0.5\n" + act(c) +
        "for i in $(seq 1 300); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
        "kill -0 $pid 2>/dev/null && kill -9 $pid\n"
        "wait $pid\n";
    testkit::WriteText(root / "drive.sh", driver);
    fs::permissions(root / "drive.sh", fs::perms::owner_all);
    const auto r = shelltest::RunProcess(
        {(root / "drive.sh").string(), kPlayer, root.string(), extra},
        x.WindowEnv({RuntimeEnv(dir), "MORVANE_TEST_DIALOG_LOG=" + (root / "dialogs.txt").string(),
                     std::string("TSAN_OPTIONS=suppressions=") + MORVANE_TSAN_SUPP}),
        120000);
    check(c, root, r);
  }
}

// The same with a real Escape key in a window under Xvfb: the dialog stays
// open, and the keys (and the click) after it answer it.
TEST(Dialogs, XvfbEscapeLeavesEachGameDialogOpen) {
  if (!shelltest::ProgramExists("Xvfb") || !shelltest::ProgramExists("xdotool") || !shelltest::ProgramExists("xwd"))
    GTEST_SKIP() << "Xvfb, xdotool or xwd is not installed";
  DriveEachGameDialog([](const GameDialogRun& c) { return "xdotool key Escape\nsleep 1\n" + c.keyAnswer; }, "",
                      [](const GameDialogRun& c, const fs::path& root, const auto& r) {
                        ASSERT_TRUE(r.exited) << e2e::Describe(r);
                        EXPECT_EQ(r.exitCode, 0);
                        c.check(root);
                      });
}

// The user's close of the window (the close button of a window manager)
// while a game dialog runs in it is the dialog's close: the dialog ends as
// cancelled and nothing else closes. The drawing-mode question then ends the
// start; the name entry keeps the stored name and the game goes on (the keys
// after it leave the options, which writes Option.dat); the replay save
// saves nothing and the play goes on to its last frame.
TEST(Dialogs, XvfbWindowCloseEndsEachGameDialogAsCancelled) {
  const std::string closer = MORVANE_WINDOW_CLOSE_PATH;
  if (closer.empty() || !shelltest::ProgramExists("Xvfb") || !shelltest::ProgramExists("xdotool"))
    GTEST_SKIP() << "Xvfb, xdotool or the X client library is not installed";
  const auto closeWindow = [](const GameDialogRun&) {
    return std::string("\"$3\" $(xdotool search --onlyvisible --pid $pid | tail -n 1)\n");
  };
  DriveEachGameDialog(closeWindow, closer, [](const GameDialogRun& c, const fs::path& root, const auto& r) {
    EXPECT_TRUE(r.exited) << e2e::Describe(r);
    // Only the dialog was shown: the close asked no quit question after it.
    const auto log = testkit::ReadFile(root / "dialogs.txt");
    std::istringstream lines(std::string(log.begin(), log.end()));
    int shown = 0;
    for (std::string line; std::getline(lines, line); ++shown)
      EXPECT_EQ(line.substr(0, line.find('\t')), std::to_string(c.dialog)) << line;
    EXPECT_EQ(shown, 1);
    if (c.dialog == 103) {
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_NE(ReportText(root).find("start-up refused: the drawing mode question was cancelled"), std::string::npos);
      EXPECT_FALSE(fs::exists(root / "user_data/Boot.dat"));
    } else if (c.dialog == 102) {
      EXPECT_EQ(r.exitCode, 0);
      UserOptions o, fresh;
      bool loaded = false;
      AtRoot(root, [&] { loaded = o.Load(kOptionPath); });
      EXPECT_TRUE(loaded) << "the game did not go on to leave the options";
      if (loaded) {
        EXPECT_EQ(o.m_strRankingName, fresh.m_strRankingName);
      }
    } else {
      EXPECT_EQ(r.exitCode, 0);
      std::error_code ec;
      EXPECT_EQ(fs::directory_iterator(root / "user_data/rcdx", ec), fs::directory_iterator()) << "a replay was saved";
    }
  });
}

// In a real window under Xvfb: F1 in a test play asks the replay-save
// question over the game. While it runs the game's window is disabled: a
// right click outside the question (the window's zoom step) changes nothing.
// Once the question is cancelled the window takes its clicks again.
TEST(Dialogs, XvfbTheReplaySaveQuestionDisablesTheGameWindowUntilItEnds) {
  if (!shelltest::ProgramExists("Xvfb") || !shelltest::ProgramExists("xdotool")) {
    GTEST_SKIP() << "Xvfb or xdotool is not installed";
  }
  testkit::ScratchDir dir;
  const fs::path root = dir / "game";
  e2e::CopyDemo(root);
  e2e::AddIniLines(root, "Replay_On=2\n");
  // The window opens at zoom 2 on 1920 x 1080: client pixels count twice.
  // The question's Cancel button (1001), centred in its template rectangle.
  const int w = ui::DuToPxX(290), h = ui::DuToPxY(170);
  const int left = 320 - w / 2, top = 240 - h / 2;
  const int cancelX = 2 * (left + ui::DuToPxX(15 + 130)), cancelY = 2 * (top + ui::kCaptionHeight + ui::DuToPxY(130 + 12));
  // Each size is taken once the window has it (or after 10 s); the one
  // taken while the question is open, a moment after the click.
  const std::string driver =
      "#!/bin/sh\n" + shelltest::DriverWaits() +
      "root=\"$2\"\n"
      "\"$1\" -C \"$root\" --assume-active " + std::string(kStage) + " &\n"
      "pid=$!\n"
      "wid=$(xdotool search --sync --onlyvisible --pid $pid | head -n 1)\n"
      "size() { eval $(xdotool getwindowgeometry --shell $wid); echo \"$WIDTH $HEIGHT\" >> \"$root/sizes.txt\"; }\n"
      "wait_size $wid 1280 960 10\n"
      "size\n"
      "xdotool mousemove --window $wid 40 40\n"
      // F1 until the question's sound (system sound 1) is logged: the stage
      // may still be loading on a busy machine.
      "for i in $(seq 1 40); do\n"
      "  grep -q ' 1$' \"$root/sounds.txt\" 2>/dev/null && break\n"
      "  xdotool keydown F1; sleep 0.2; xdotool keyup F1; sleep 0.5\n"
      "done\n"
      "wait_line \"$root/dialogs.txt\" '^105'\n"
      "xdotool mousemove --window $wid 40 40 click 3\n"
      "sleep 0.5\n"
      "size\n"
      "xdotool mousemove --window $wid " + std::to_string(cancelX) + " " + std::to_string(cancelY) + " click 1\n"
      "sleep 0.5\n"
      "xdotool mousemove --window $wid 40 40 click 3\n"
      "wait_size $wid 640 480 10\n"
      "size\n"
      "xdotool key Escape\n"
      "wait $pid\n";
  testkit::WriteText(root / "drive.sh", driver);
  fs::permissions(root / "drive.sh", fs::perms::owner_all);
  shelltest::XvfbServer x("1920x1080x24");
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  const std::vector<std::string> env =
      x.WindowEnv({e2e::RuntimeEnv(root), "MORVANE_SOUND_LOG=" + (root / "sounds.txt").string(),
                   "MORVANE_TEST_DIALOG_LOG=" + (root / "dialogs.txt").string(),
                   std::string("TSAN_OPTIONS=suppressions=") + MORVANE_TSAN_SUPP});
  const ProcessResult r = shelltest::RunProcess({(root / "drive.sh").string(), kPlayer, root.string()}, env, 90000);
  ASSERT_TRUE(r.exited) << "the player did not end";
  EXPECT_EQ(r.exitCode, 0);
  for (const auto& l : e2e::ErrorLines(e2e::ReportLinesOf(root))) ADD_FAILURE() << l;
  const auto sizes = testkit::ReadFile(root / "sizes.txt");
  EXPECT_EQ(std::string(sizes.begin(), sizes.end()), "1280 960\n1280 960\n640 480\n");
  std::ifstream log(root / "sounds.txt");
  long long frame = 0;
  int sound = 0, asked = 0;
  while (log >> frame >> sound) asked += sound == 1;
  EXPECT_EQ(asked, 1) << "the question was not asked once";
  EXPECT_TRUE(FilesIn(root / "user_data/rcdx").empty()) << "the question was not cancelled";
}

// In a real window: Escape asks the quit question; Escape again leaves it
// open; Return answers Yes and the player ends in order.
TEST(Dialogs, XvfbEscapeLeavesTheQuitQuestionOpen) {
  if (!shelltest::ProgramExists("Xvfb") || !shelltest::ProgramExists("xdotool"))
    GTEST_SKIP() << "Xvfb or xdotool is not installed";
  testkit::ScratchDir dir;
  const fs::path root = dir / "game";
  e2e::CopyDemo(root);
  // Into the free list (the title asks no question).
  KeyPlan plan;
  plan.At(60);
  for (int i = 0; i < kFreeRow; ++i) plan.Press("DOWN");
  plan.Press("Z");
  testkit::WriteText(root / "keys.txt", plan.Text());
  const std::string driver =
      "#!/bin/sh\n" + shelltest::DriverWaits() +
      "root=\"$2\"\n"
      "\"$1\" -C \"$root\" --assume-active --keys \"$root/keys.txt\" --trace \"$root/trace.txt\" &\n"
      "pid=$!\n"
      "wid=$(xdotool search --sync --onlyvisible --pid $pid | head -n 1)\n"
      "xdotool mousemove --window $wid 40 40\n"
      // The choice of the title's row is heard (system sound 1), then the
      // list fades in: by frame 200 it is on the screen.
      "wait_line \"$root/sounds.txt\" ' 1$' 30\n"
      "wait_frame \"$root/trace.txt\" 200\n"
      "xdotool key Escape\n"
      "for i in $(seq 1 100); do grep -q '^quit-question' \"$root/trace.txt\" && break; sleep 0.1; done\n"
      "sleep 0.5\n"
      "xdotool key Escape\n"
      "sleep 1\n"
      "grep -q '^quit-answer' \"$root/trace.txt\" && echo answered >> \"$root/driver.txt\" || echo open >> "
      "\"$root/driver.txt\"\n"
      "xdotool key Return\n"
      "for i in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
      "if kill -0 $pid 2>/dev/null; then echo running >> \"$root/driver.txt\"; kill -9 $pid; fi\n"
      "wait $pid\n";
  testkit::WriteText(root / "drive.sh", driver);
  fs::permissions(root / "drive.sh", fs::perms::owner_all);
  shelltest::XvfbServer x("1920x1080x24");
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  const ProcessResult r = shelltest::RunProcess(
      {(root / "drive.sh").string(), kPlayer, root.string()},
      x.WindowEnv({e2e::RuntimeEnv(root), "MORVANE_SOUND_LOG=" + (root / "sounds.txt").string(),
                   std::string("TSAN_OPTIONS=suppressions=") + MORVANE_TSAN_SUPP}),
      90000);
  ASSERT_TRUE(r.exited) << e2e::Describe(r);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(LinesOf(root / "driver.txt"), std::vector<std::string>{"open"});
  std::vector<std::string> quit;
  for (const auto& l : LinesOf(root / "trace.txt"))
    if (l.rfind("quit-", 0) == 0) quit.push_back(l);
  EXPECT_EQ(quit, (std::vector<std::string>{"quit-question", "quit-answer yes"}));
}

}  // namespace
