// Dialogs in a real window under Xvfb, used as a player uses them, with the
// screen judged from screenshots: the quit question asked by the window's
// close is drawn in a stage, on the world map and on the map menu, its
// focus starts on Yes, Tab moves it to No where the screen shows it, and
// Return answers No: the game plays on. The stage file dialog is used with
// the mouse alone: the wheel or the scroll bar brings the last of 40 stage
// files into view, and a double-click on it plays that stage. Its list is
// used from the keyboard (Page Down, Page Up, Home, End) and with a scroll
// bar arrow held down, each step judged from the screen; a double-click
// whose presses land on two rows takes neither.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs.h"
#include "platform/messages.h"
#include "project/system_data.h"
#include "tests/support/drawn_box.h"
#include "tests/support/player_runs.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"
#include "tests/support/windowed_player.h"
#include "tests/support/xwd_shot.h"
#include "ui/dialog.h"
#include "ui/message_box.h"
#include "ui/file_dialog.h"
#include "ui/ui_script.h"

namespace fs = std::filesystem;
using platform::video::Frame;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;
const std::string kWindowClose = MORVANE_WINDOW_CLOSE_PATH;

bool WindowToolsMissing() {
  return kWindowClose.empty() || !shelltest::ProgramExists("Xvfb") || !shelltest::ProgramExists("xdotool") ||
         !shelltest::ProgramExists("xwd");
}

Frame BlackScreen() {
  Frame f;
  f.width = 640;
  f.height = 480;
  f.argb.assign(640 * 480, 0xFF000000u);
  return f;
}

// Runs a dialog of ours in this process as far as the UI script takes it,
// so that it is laid out (and stands) as the player's.
void RunScripted(ui::Dialog& d, const std::string& steps) {
  auto script = std::make_shared<ui::UiScript>();
  std::string error;
  ASSERT_TRUE(script->Parse(steps, &error)) << error;
  ui::SetUiScript(script);
  d.DoModal();
  ui::SetUiScript(nullptr);
}

// The pixels of `want` inside `area` but outside `skip` that the shot (a
// window at zoom 1) does not show: "" when none, else where the first is
// and how many.
std::string Mismatch(const Frame& shot, const Frame& want, const ui::PxRect& area,
                     const std::vector<ui::PxRect>& skip = {}) {
  if (shot.width != 640 || shot.height != 480) {
    return "the shot is " + std::to_string(shot.width) + "x" + std::to_string(shot.height) + ", not the window at zoom 1";
  }
  std::ostringstream why;
  int bad = 0;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      bool skipped = false;
      for (const auto& s : skip) skipped = skipped || s.Contains(x, y);
      if (skipped) continue;
      const std::uint32_t w = want.At(x, y) & 0xFFFFFFu, got = shot.At(x, y) & 0xFFFFFFu;
      if (got == w) continue;
      if (bad++ == 0) why << "first at (" << x << "," << y << "): " << std::hex << got << " want " << w << std::dec;
    }
  }
  if (bad) why << "; " << bad << " pixels differ";
  return why.str();
}

Frame Shot(const fs::path& file) {
  Frame f;
  EXPECT_TRUE(testkit::ReadXwd(file, f)) << file << ": no screenshot";
  return f;
}

// ---- the quit question -----------------------------------------------------------

// A scene of the demo and when the window's close comes there.
struct QuitCase {
  const char* name;
  const char* keys;
  int closeAt;  // the close comes once this frame is shown
  int frames;   // the run's end, when the game plays on after "No"
};

// From the title: free play's third entry (Stage01), set up on frame 161;
// a new game on slot 1 (the world map); then its menu (button 2).
const char* const kToTheStage = "60 DOWN\n61\n62 DOWN\n63\n64 DOWN\n65\n66 Z\n67\n140 DOWN\n141\n142 DOWN\n143\n150 Z\n151\n";
const char* const kToTheWorldMap = "60 Z\n61\n100 Z\n101\n";
const char* const kToTheMapMenu = "60 Z\n61\n100 Z\n101\n400 X\n401\n";

// Closes the window at the frame, takes a screenshot 2 s after the question
// is asked, presses Tab, takes another, then presses Return.
std::string QuitDriver(const QuitCase& c) {
  return "#!/bin/sh\n" + shelltest::DriverWaits() +
         "root=\"$2\"\n"
         "\"$1\" -C \"$root\" --assume-active --frames " + std::to_string(c.frames) +
         " --keys \"$root/keys.txt\" --trace \"$root/trace.txt\" &\n"
         "pid=$!\n"
         "wid=$(xdotool search --sync --onlyvisible --pid $pid | head -n 1)\n"
         // Keys go to the window under the pointer (no window manager).
         "xdotool mousemove --window $wid 20 20\n"
         "wait_frame \"$root/trace.txt\" " + std::to_string(c.closeAt) + "\n"
         "\"$3\" $wid\n"
         "wait_line \"$root/trace.txt\" '^quit-question'\n"
         "sleep 2\n"
         "xwd -id $wid -silent > \"$root/asked.xwd\"\n"
         "xdotool key Tab\n"
         "sleep 1\n"
         "xwd -id $wid -silent > \"$root/tabbed.xwd\"\n"
         "xdotool key Return\n"
         "for i in $(seq 1 600); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
         "if kill -0 $pid 2>/dev/null; then echo running >> \"$root/driver.txt\"; kill -9 $pid; fi\n"
         "wait $pid\n"
         "echo $? > \"$root/status.txt\"\n";
}

// The quit box as our painter draws it over black, after the steps.
Frame QuitBox(const std::string& steps, ui::PxRect* yes = nullptr, ui::PxRect* no = nullptr) {
  ui::MessageBoxDialog box("終了しますか？\n", "終了確認", platform::MB_YESNO);
  RunScripted(box, steps + "box cancel\n");
  // The buttons with their outer edge.
  auto outer = [](const ui::Item* b) {
    return ui::PxRect{b->rect.left - 1, b->rect.top - 1, b->rect.right + 1, b->rect.bottom + 1};
  };
  if (yes) *yes = outer(box.Find(platform::IDYES));
  if (no) *no = outer(box.Find(platform::IDNO));
  return box.Draw(BlackScreen());
}

// The window's close in a stage, on the world map and on the map menu
// (where the question used to be left undrawn until a key came): 2 s
// later the box is on the screen, pixel for pixel as our painter draws it,
// with the focus on Yes; Tab moves the focus to No and the screen shows it;
// Return answers No and the game plays on to its last frame.
TEST(Dialogs, XvfbTheWindowsCloseDrawsTheQuitQuestionAndTabThenReturnAnswersNo) {
  if (WindowToolsMissing()) GTEST_SKIP() << "Xvfb, xdotool, xwd or the X client library is not installed";
  const std::vector<QuitCase> cases = {
      {"stage", kToTheStage, 400, 560},
      {"world map", kToTheWorldMap, 400, 560},
      {"map menu", kToTheMapMenu, 600, 760},
  };
  testkit::ScratchDir dir;
  // Each run has an X server of its own (800 x 600: the window opens at zoom 1).
  std::vector<std::unique_ptr<shelltest::XvfbServer>> servers;
  std::vector<e2e::Run> runs;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const fs::path root = dir / ("case" + std::to_string(i));
    e2e::CopyDemo(root);
    testkit::WriteText(root / "keys.txt", cases[i].keys);
    testkit::WriteText(root / "drive.sh", QuitDriver(cases[i]));
    fs::permissions(root / "drive.sh", fs::perms::owner_all);
    servers.push_back(std::make_unique<shelltest::XvfbServer>("800x600x24"));
    ASSERT_TRUE(servers.back()->Ok()) << "Xvfb did not start";
    e2e::Run run;
    run.args = {(root / "drive.sh").string(), kPlayer, root.string(), kWindowClose};
    run.env = servers.back()->WindowEnv({e2e::RuntimeEnv(root), std::string("TSAN_OPTIONS=suppressions=") + MORVANE_TSAN_SUPP});
    run.timeoutMs = 180000;
    run.paced = true;
    runs.push_back(run);
  }
  const auto results = e2e::RunAll(runs, 3);

  ui::PxRect yes, no;
  const Frame askedWant = QuitBox("", &yes, &no);
  const Frame tabbedWant = QuitBox("box key tab\n");
  const testkit::DrawnBox drawn = testkit::DrawnBoxOver(askedWant, 0xFF000000u);
  ASSERT_TRUE(drawn.found);
  const ui::PxRect box{drawn.left, drawn.top, drawn.right, drawn.bottom};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const fs::path root = dir / ("case" + std::to_string(i));
    ASSERT_TRUE(results[i].exited) << e2e::Describe(results[i]);
    EXPECT_TRUE(e2e::LinesOf(root / "driver.txt").empty()) << "the player was still running";
    EXPECT_EQ(e2e::LinesOf(root / "status.txt"), std::vector<std::string>{"0"});
    const Frame asked = Shot(root / "asked.xwd");
    EXPECT_EQ(Mismatch(asked, askedWant, box, {yes, no}), "") << "the question is not on the screen";
    EXPECT_EQ(Mismatch(asked, askedWant, yes), "") << "Yes is not shown with the focus";
    EXPECT_EQ(Mismatch(asked, askedWant, no), "") << "No is not shown without the focus";
    EXPECT_EQ(Mismatch(Shot(root / "tabbed.xwd"), tabbedWant, box), "") << "Tab did not show the focus on No";
    // Answered No: the game played on to its last frame.
    std::vector<std::string> quit;
    long long lastShown = 0, shownAfter = 0;
    for (const auto& l : e2e::LinesOf(root / "trace.txt")) {
      if (l.rfind("quit-", 0) == 0) quit.push_back(l);
      if (l.rfind("shown ", 0) == 0) {
        lastShown = std::atoll(l.c_str() + 6);
        if (quit.size() == 2) ++shownAfter;
      }
    }
    EXPECT_EQ(quit, (std::vector<std::string>{"quit-question", "quit-answer no"}));
    EXPECT_GT(shownAfter, 60) << "the game did not play on";
    EXPECT_GE(lastShown, cases[i].frames - 1);
  }
}

// ---- the stage file dialog with the mouse ------------------------------------

constexpr int kStageFiles = 40;
const char* const kToFreePlay = "60 DOWN\n61\n62 DOWN\n63\n64 DOWN\n65\n66 Z\n67\n";

// The demo with its file dialogs on and 40 stage files: its five and
// Stage04 to Stage38, copies of Stage01. The dialog lists "..\", the
// folders, then the files in name order: Stage38 is the last entry.
void FortyStageFiles(const fs::path& root) {
  e2e::CopyDemo(root);
  e2e::ChangeSystemData(root, [](SystemData& sys) { sys.m_bUseFileDialogs = 1; });
  const auto bytes = testkit::ReadFile(root / "data/levx/Stage01.levx_001");
  for (int n = 4; n <= 38; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "Stage%02d.levx_001", n);
    testkit::WriteFile(root / "data/levx" / name, bytes);
  }
  int files = 0;
  for (const auto& e : fs::directory_iterator(root / "data/levx")) files += e.is_regular_file();
  ASSERT_EQ(files, kStageFiles);
}

// The entries the stage dialog lists for the folder: "..\", each folder, each stage file.
int StageDialogEntries(const fs::path& root) {
  int n = 1;
  for (const auto& e : fs::directory_iterator(root / "data/levx"))
    n += e.is_directory() || e.path().filename().string().find(".levx_") != std::string::npos;
  return n;
}

// The stage dialog's list as our painter draws it with its entries, at
// the top or scrolled to the end (the list's rectangle and scroll bar).
struct ListLook {
  ui::PxRect list;
  ui::ListScrollBar bar;
  Frame frame;
};
ListLook StageList(int entries, bool atTheEnd) {
  ui::FileDialogOptions opts;
  opts.pattern = "*.levx_*";
  ui::Dialog d(ui::FileDialogTemplate(opts));
  RunScripted(d, std::to_string(ui::kOpenFileDialogId) + " cancel\n");
  ui::Item* list = d.Find(ui::kFileList);
  list->entries.assign(std::size_t(entries), "");
  list->listTop = atTheEnd ? ui::ScrollBarOf(*list).maxTop : 0;
  return {list->rect, ui::ScrollBarOf(*list), d.Draw(BlackScreen())};
}

std::string Point(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

// The stage dialog is opened from free play; the mouse alone scrolls its
// list to the end (the wheel, or two clicks on the scroll bar's track below
// the thumb) and double-clicks the last row. Screenshots: the scroll bar
// with its thumb at the top of the track when the dialog opens, at the
// bottom once scrolled. The stage double-clicked is the one set up.
TEST(Dialogs, XvfbTheMouseReachesTheLastOfFortyStageFilesAndADoubleClickPlaysIt) {
  if (WindowToolsMissing()) GTEST_SKIP() << "Xvfb, xdotool, xwd or the X client library is not installed";
  testkit::ScratchDir dir;
  std::vector<fs::path> roots = {dir / "wheel", dir / "bar"};
  for (const auto& root : roots) FortyStageFiles(root);
  // Where the list and its scroll bar stand (the player adds a folder of
  // its own at its start: the entries are counted after the runs).
  const ListLook opened = StageList(kStageFiles + 1, false);
  ASSERT_TRUE(opened.bar.shown);
  const ui::PxRect& bar = opened.bar.bar;
  // Into the rows; the track just above the down arrow.
  const std::string inList = Point(opened.list.left + 40, opened.list.top + 30);
  const std::string onTrack = Point((bar.left + bar.right) / 2, opened.bar.down.top - 4);
  const int lastRow = opened.bar.rows - 1;
  const std::string onLastRow = Point(opened.list.left + 40, opened.list.top + 2 + lastRow * ui::kListRowHeight + 7);
  struct MouseCase {
    const char* name;
    std::string scroll;  // xdotool lines
  };
  const std::vector<MouseCase> cases = {
      {"wheel", "xdotool mousemove --window $wid " + inList + "\nxdotool click --repeat 12 --delay 80 5\n"},
      {"scroll bar", "xdotool mousemove --window $wid " + onTrack + " click 1\nsleep 0.8\nxdotool click 1\n"},
  };
  std::vector<std::unique_ptr<shelltest::XvfbServer>> servers;
  std::vector<e2e::Run> runs;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const fs::path& root = roots[i];
    testkit::WriteText(root / "keys.txt", kToFreePlay);
    const std::string driver =
        "#!/bin/sh\n"
        "root=\"$2\"\n"
        "\"$1\" -C \"$root\" --assume-active --frames 400 --keys \"$root/keys.txt\" --trace \"$root/trace.txt\" &\n"
        "pid=$!\n"
        "wid=$(xdotool search --sync --onlyvisible --pid $pid | head -n 1)\n"
        "for i in $(seq 1 600); do cut -f1 \"$root/dialogs.txt\" 2>/dev/null | grep -qx " +
        std::to_string(ui::kOpenFileDialogId) + " && break; sleep 0.1; done\n"
        "sleep 1\n"
        "xwd -id $wid -silent > \"$root/opened.xwd\"\n" + cases[i].scroll +
        "sleep 1\n"
        "xwd -id $wid -silent > \"$root/scrolled.xwd\"\n"
        "xdotool mousemove --window $wid " + onLastRow + " click --repeat 2 --delay 80 1\n"
        "for i in $(seq 1 300); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
        "if kill -0 $pid 2>/dev/null; then echo running >> \"$root/driver.txt\"; kill -9 $pid; fi\n"
        "wait $pid\n"
        "echo $? > \"$root/status.txt\"\n";
    testkit::WriteText(root / "drive.sh", driver);
    fs::permissions(root / "drive.sh", fs::perms::owner_all);
    servers.push_back(std::make_unique<shelltest::XvfbServer>("800x600x24"));
    ASSERT_TRUE(servers.back()->Ok()) << "Xvfb did not start";
    e2e::Run run;
    run.args = {(root / "drive.sh").string(), kPlayer, root.string()};
    run.env = servers.back()->WindowEnv({e2e::RuntimeEnv(root), "MORVANE_TEST_DIALOG_LOG=" + (root / "dialogs.txt").string(),
                                         std::string("TSAN_OPTIONS=suppressions=") + MORVANE_TSAN_SUPP});
    run.timeoutMs = 180000;
    run.paced = true;
    runs.push_back(run);
  }
  const auto results = e2e::RunAll(runs, 2);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const fs::path& root = roots[i];
    ASSERT_TRUE(results[i].exited) << e2e::Describe(results[i]);
    EXPECT_TRUE(e2e::LinesOf(root / "driver.txt").empty()) << "the dialog was still open";
    EXPECT_EQ(e2e::LinesOf(root / "status.txt"), std::vector<std::string>{"0"});
    const int entries = StageDialogEntries(root);
    const ListLook top = StageList(entries, false), end = StageList(entries, true);
    EXPECT_EQ(Mismatch(Shot(root / "opened.xwd"), top.frame, top.bar.bar), "")
        << "no scroll bar at the top of the list";
    EXPECT_EQ(Mismatch(Shot(root / "scrolled.xwd"), end.frame, end.bar.bar), "")
        << "the scroll bar does not show the end of the list";
    EXPECT_EQ(e2e::StagesSetUp(root / "trace.txt"), std::vector<std::string>{"data\\levx\\Stage38.levx_001"});
  }
}

}  // namespace

namespace {

// ---- the stage file dialog's list from the keyboard and a held arrow ---------

using e2e::WindowedPlayer;

// What the stage dialog lists for the game folder's stage folder, as the
// player lists it.
std::vector<std::string> StageFolderEntries(const fs::path& root) {
  const fs::path previous = platform::WorkRoot();
  platform::SetWorkRoot(root);
  auto entries = ui::FileDialogEntries("data\\levx\\", "*.levx_*");
  platform::SetWorkRoot(previous);
  return entries;
}

// The stage dialog's list as our painter draws it, with the row chosen and
// the first row in view, and where it stands.
struct DrawnList {
  ui::PxRect list;
  ui::ListScrollBar bar;
  Frame frame;
};
DrawnList StageListAt(const std::vector<std::string>& entries, int sel, int top) {
  ui::FileDialogOptions opts;
  opts.pattern = "*.levx_*";
  ui::Dialog d(ui::FileDialogTemplate(opts));
  RunScripted(d, std::to_string(ui::kOpenFileDialogId) + " cancel\n");
  ui::Item* list = d.Find(ui::kFileList);
  list->entries = entries;
  list->listSel = sel;
  list->listTop = top;
  return {list->rect, ui::ScrollBarOf(*list), d.Draw(BlackScreen())};
}

// The stage dialog opened from free play on the demo with 40 stage files
// (15 rows in view). Tab, Tab, Tab take the focus from the name box to the
// list; then a run of keys and of a held scroll-bar arrow, each step judged
// from the window: the whole list (its rows, the row chosen, the scroll
// bar) as our painter draws it with that row chosen and that first row in
// view, waited for with a generous limit. Page Down chooses the last row in
// view, then turns the view over keeping one row; End and Home go to the
// ends, Page Up back by a page; a held arrow scrolls on by itself to the
// end of the list and back to its start. Return then plays the last entry.
TEST(Dialogs, XvfbTheStageListFollowsPageKeysHomeEndAndAHeldArrow) {
  if (WindowToolsMissing()) GTEST_SKIP() << "Xvfb, xdotool, xwd or the X client library is not installed";
  testkit::ScratchDir dir;
  const fs::path root = dir / "game";
  FortyStageFiles(root);
  testkit::WriteText(root / "keys.txt", kToFreePlay);
  shelltest::XvfbServer x("800x600x24");
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  WindowedPlayer player(root, x,
                        {kPlayer, "-C", root.string(), "--assume-active", "--frames", "250", "--keys",
                         (root / "keys.txt").string(), "--trace", (root / "trace.txt").string()},
                        {e2e::RuntimeEnv(root), "MORVANE_TEST_DIALOG_LOG=" + (root / "dialogs.txt").string(),
                         std::string("TSAN_OPTIONS=suppressions=") + MORVANE_TSAN_SUPP});
  ASSERT_TRUE(player.FindWindow(60000)) << "no window";
  ASSERT_TRUE(WindowedPlayer::Until(60000, [&] {
    for (const auto& l : e2e::LinesOf(root / "dialogs.txt"))
      if (l.substr(0, l.find('\t')) == std::to_string(ui::kOpenFileDialogId)) return true;
    return false;
  })) << "the stage dialog did not open";
  // The entries as the player lists them, now that it has made its own
  // folders.
  const std::vector<std::string> entries = StageFolderEntries(root);
  const int n = static_cast<int>(entries.size());
  const DrawnList opened = StageListAt(entries, -1, 0);
  const int rows = opened.bar.rows, end = n - rows;
  ASSERT_EQ(rows, 15);
  ASSERT_LT(2 * (rows - 1), n - 1) << "the list is too short to page through";
  auto centre = [](const ui::PxRect& r) {
    return std::vector<std::string>{std::to_string((r.left + r.right) / 2), std::to_string((r.top + r.bottom) / 2)};
  };
  auto mouse = [&](const ui::PxRect& r, const char* button) {
    std::vector<std::string> a = {"mousemove", "--window", "WINDOW"};
    for (const auto& c : centre(r)) a.push_back(c);
    a.insert(a.end(), {button, "1"});
    return a;
  };
  struct Step {
    const char* what;
    std::vector<std::vector<std::string>> input;  // xdotool runs
    int sel, top;                                  // the list judged afterwards
  };
  const std::vector<Step> steps = {
      {"the dialog as it opens", {{"mousemove", "--window", "WINDOW", "20", "20"}}, -1, 0},
      {"Page Down", {{"key", "--delay", "100", "Tab", "Tab", "Tab", "Next"}}, rows - 1, 0},
      {"Page Down again", {{"key", "Next"}}, 2 * (rows - 1), rows - 1},
      {"End", {{"key", "End"}}, n - 1, end},
      {"Page Up", {{"key", "Prior"}}, n - rows, end},
      {"Home", {{"key", "Home"}}, 0, 0},
      {"the down arrow held", {mouse(opened.bar.down, "mousedown")}, 0, end},
      {"let go, the up arrow held", {{"mouseup", "1"}, mouse(opened.bar.up, "mousedown")}, 0, 0},
      {"let go, End", {{"mouseup", "1"}, {"mousemove", "--window", "WINDOW", "20", "20"}, {"key", "End"}}, n - 1, end},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    for (const auto& run : step.input) player.Xdotool(run);
    const DrawnList want = StageListAt(entries, step.sel, step.top);
    std::string last;
    ASSERT_TRUE(player.WaitForPicture(30000, [&](const Frame& shot) { return Mismatch(shot, want.frame, want.list); }, &last))
        << "after 30 s the list does not show row " << step.sel << " chosen with row " << step.top
        << " first in view: " << last;
  }
  // Return takes the last entry: that stage plays to the run's last frame.
  player.Xdotool({"key", "Return"});
  EXPECT_EQ(player.Ends(60000), 0) << "the player did not end by itself";
  EXPECT_EQ(entries.back(), "Stage38.levx_001");
  EXPECT_EQ(e2e::StagesSetUp(root / "trace.txt"), std::vector<std::string>{"data\\levx\\Stage38.levx_001"});
}

// The stage dialog opened from free play. Two quick presses on two
// neighbouring rows (the window system counts them as a double-click) take
// nothing: the dialog stays open with the second row chosen, as the screen
// shows. A double-click on a third row then plays that stage, the only one
// set up.
TEST(Dialogs, XvfbADoubleClickWhosePressesLandOnTwoRowsTakesNothing) {
  if (WindowToolsMissing()) GTEST_SKIP() << "Xvfb, xdotool, xwd or the X client library is not installed";
  testkit::ScratchDir dir;
  const fs::path root = dir / "game";
  FortyStageFiles(root);
  testkit::WriteText(root / "keys.txt", kToFreePlay);
  shelltest::XvfbServer x("800x600x24");
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  WindowedPlayer player(root, x,
                        {kPlayer, "-C", root.string(), "--assume-active", "--frames", "250", "--keys",
                         (root / "keys.txt").string(), "--trace", (root / "trace.txt").string()},
                        {e2e::RuntimeEnv(root), "MORVANE_TEST_DIALOG_LOG=" + (root / "dialogs.txt").string(),
                         std::string("TSAN_OPTIONS=suppressions=") + MORVANE_TSAN_SUPP});
  ASSERT_TRUE(player.FindWindow(60000)) << "no window";
  ASSERT_TRUE(WindowedPlayer::Until(60000, [&] {
    for (const auto& l : e2e::LinesOf(root / "dialogs.txt"))
      if (l.substr(0, l.find('\t')) == std::to_string(ui::kOpenFileDialogId)) return true;
    return false;
  })) << "the stage dialog did not open";
  const std::vector<std::string> entries = StageFolderEntries(root);
  ASSERT_GT(entries.size(), 6u);
  for (int row : {3, 4, 5}) ASSERT_NE(entries[std::size_t(row)].find(".levx_"), std::string::npos) << row;
  const ui::PxRect list = StageListAt(entries, -1, 0).list;
  auto onRow = [&](int row) {
    return std::vector<std::string>{"mousemove", "--window", "WINDOW", std::to_string(list.left + 40),
                                    std::to_string(list.top + 2 + row * ui::kListRowHeight + 7)};
  };
  // One run of xdotool: the two presses follow each other at once, 14
  // pixels apart.
  std::vector<std::string> twoRows = onRow(3);
  twoRows.insert(twoRows.end(), {"click", "1"});
  for (const auto& a : onRow(4)) twoRows.push_back(a);
  twoRows.insert(twoRows.end(), {"click", "1"});
  player.Xdotool(twoRows);
  const DrawnList want = StageListAt(entries, 4, 0);
  std::string last;
  EXPECT_TRUE(player.WaitForPicture(30000, [&](const Frame& shot) { return Mismatch(shot, want.frame, want.list); }, &last))
      << "after 30 s the dialog does not show row 4 chosen: " << last;
  std::vector<std::string> third = onRow(5);
  third.insert(third.end(), {"click", "--repeat", "2", "--delay", "80", "1"});
  player.Xdotool(third);
  EXPECT_EQ(player.Ends(60000), 0) << "the player did not end by itself";
  EXPECT_EQ(e2e::StagesSetUp(root / "trace.txt"), std::vector<std::string>{"data\\levx\\" + entries[5]});
}

}  // namespace
