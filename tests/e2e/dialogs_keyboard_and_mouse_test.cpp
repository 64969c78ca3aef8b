// Dialogs in a real window under Xvfb, used as a player uses them, with the
// screen judged from screenshots: the quit question asked by the window's
// close is drawn in a stage, on the world map and on the map menu, its
// focus starts on Yes, Tab moves it to No where the screen shows it, and
// Return answers No: the game plays on. The stage file dialog is used with
// the mouse alone: the wheel or the scroll bar brings the last of 40 stage
// files into view, and a double-click on it plays that stage. Its list is
// used from the keyboard (Page Down, Page Up, Home, End) and with a scroll
// bar arrow held down, each step judged from the screen; a double-click
// whose presses land on two rows takes neither. Buttons act when let go:
// Space held on a box's button answers on its release (the stage after it
// finds Space up), a press slid off a button is taken back, and the dark
// edge of the default button takes the pointer. The file dialogs take
// typed names after a box over them, and a click in the name box puts the
// caret where it lands; keys, a click and text typed in one burst reach the
// name box in the order given.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs.h"
#include "platform/messages.h"
#include "project/system_data.h"
#include "tests/support/drawn_box.h"
#include "tests/support/player_runs.h"
#include "tests/support/screen_shot.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"
#include "tests/support/windowed_player.h"
#include "tests/support/xwd_shot.h"
#include "ui/dialog.h"
#include "ui/edit_box.h"
#include "ui/message_box.h"
#include "ui/file_dialog.h"
#include "ui/ui_script.h"

namespace fs = std::filesystem;
using platform::video::Frame;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;
const std::string kWindowClose = MORVANE_WINDOW_CLOSE_PATH;

bool WindowToolsMissing() { return e2e::WindowToolsMissing(kWindowClose); }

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

using e2e::WindowedPlayer;

// The player on the game at root, in a window, for `frames` frames: its keys
// from root/keys.txt, its trace in root/trace.txt, the dialogs it shows
// logged in root/dialogs.txt.
std::vector<std::string> PlayerArgs(const fs::path& root, int frames) {
  return {kPlayer, "-C", root.string(), "--assume-active", "--frames", std::to_string(frames), "--keys",
          (root / "keys.txt").string(), "--trace", (root / "trace.txt").string()};
}
std::vector<std::string> PlayerEnv(const fs::path& root) {
  return {e2e::RuntimeEnv(root), "MORVANE_TEST_DIALOG_LOG=" + (root / "dialogs.txt").string(),
          std::string("TSAN_OPTIONS=suppressions=") + MORVANE_TSAN_SUPP};
}

// Whether the trace shows frame n, or a later one, shown at a refresh of
// the display.
bool ShownAtLeast(const fs::path& trace, long long n) {
  for (const auto& l : e2e::LinesOf(trace))
    if (l.rfind("shown ", 0) == 0 && std::atoll(l.c_str() + 6) >= n) return true;
  return false;
}

// Whether the player logged that dialog `id` shows (MORVANE_TEST_DIALOG_LOG).
bool DialogShown(const fs::path& log, int id) {
  for (const auto& l : e2e::LinesOf(log))
    if (l.substr(0, l.find('\t')) == std::to_string(id)) return true;
  return false;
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
// (where the question used to be left undrawn until a key came): once the
// box has shown (the player logs it as it shows) the screen shows it,
// pixel for pixel as our painter draws it, with the focus on Yes; Tab
// moves the focus to No and the screen shows it; Return answers No and the
// game plays on to its last frame. Each step is waited for on the screen,
// with a generous limit for a busy machine.
TEST(Dialogs, XvfbTheWindowsCloseDrawsTheQuitQuestionAndTabThenReturnAnswersNo) {
  if (WindowToolsMissing()) GTEST_SKIP() << "Xvfb, xdotool, xwd or the X client library is not installed";
  const std::vector<QuitCase> cases = {
      {"stage", kToTheStage, 400, 560},
      {"world map", kToTheWorldMap, 400, 560},
      {"map menu", kToTheMapMenu, 600, 760},
  };
  ui::PxRect yes, no;
  const Frame askedWant = QuitBox("", &yes, &no);
  const Frame tabbedWant = QuitBox("box key tab\n");
  const testkit::DrawnBox drawn = testkit::DrawnBoxOver(askedWant, 0xFF000000u);
  ASSERT_TRUE(drawn.found);
  const ui::PxRect box{drawn.left, drawn.top, drawn.right, drawn.bottom};
  testkit::ScratchDir dir;
  // Each case in a window of its own X server (800 x 600: the window opens
  // at zoom 1), side by side.
  auto play = [&](const QuitCase& c, const fs::path& root) {
    SCOPED_TRACE(c.name);
    e2e::CopyDemo(root);
    testkit::WriteText(root / "keys.txt", c.keys);
    shelltest::XvfbServer x("800x600x24");
    ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
    WindowedPlayer player(root, x, PlayerArgs(root, c.frames), PlayerEnv(root));
    ASSERT_TRUE(player.FindWindow(60000)) << "no window";
    // Keys go to the window under the pointer (no window manager).
    player.Xdotool({"mousemove", "--window", "WINDOW", "20", "20"});
    ASSERT_TRUE(WindowedPlayer::Until(120000, [&] { return ShownAtLeast(root / "trace.txt", c.closeAt); }))
        << "frame " << c.closeAt << " was never shown";
    const auto closed = shelltest::RunProcess({kWindowClose, player.WindowId()}, {x.DisplayEnv()}, 20000);
    ASSERT_TRUE(closed.exited && closed.exitCode == 0) << e2e::Describe(closed);
    ASSERT_TRUE(WindowedPlayer::Until(60000, [&] { return DialogShown(root / "dialogs.txt", ui::kBoxDialogId); }))
        << "the quit question did not show";
    std::string last;
    EXPECT_TRUE(player.WaitForPicture(30000, [&](const Frame& shot) { return Mismatch(shot, askedWant, box); }, &last))
        << "the question is not on the screen with the focus on Yes: " << last;
    player.Xdotool({"key", "Tab"});
    EXPECT_TRUE(player.WaitForPicture(30000, [&](const Frame& shot) { return Mismatch(shot, tabbedWant, box); }, &last))
        << "Tab did not show the focus on No: " << last;
    player.Xdotool({"key", "Return"});
    EXPECT_EQ(player.Ends(120000), 0) << "the player did not play on to its end";
  };
  std::vector<std::future<void>> runs;
  for (std::size_t i = 0; i < cases.size(); ++i)
    runs.push_back(std::async(std::launch::async, play, cases[i], dir / ("case" + std::to_string(i))));
  for (auto& r : runs) r.get();

  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const fs::path root = dir / ("case" + std::to_string(i));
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

// What the stage dialog lists for the game folder's stage folder, as the
// player lists it (it sets this process's game folder for a moment).
std::vector<std::string> StageFolderEntries(const fs::path& root) {
  const fs::path previous = platform::WorkRoot();
  platform::SetWorkRoot(root);
  auto entries = ui::FileDialogEntries("data\\levx\\", "*.levx_*");
  platform::SetWorkRoot(previous);
  return entries;
}

// The stage dialog's list as our painter draws it, with the row chosen
// (-1: none) and the first row in view (kEndOfList: scrolled to the end),
// and where it stands: the list's rectangle and its scroll bar.
constexpr int kEndOfList = -1;
struct DrawnList {
  ui::PxRect list;
  ui::ListScrollBar bar;
  Frame frame;
};
DrawnList StageListAt(const std::vector<std::string>& entries, int sel, int top) {
  // Our dialogs run one at a time in a process (the UI script is the
  // process's): runs side by side draw theirs in turn.
  static std::mutex oneAtATime;
  std::lock_guard lock(oneAtATime);
  ui::FileDialogOptions opts;
  opts.pattern = "*.levx_*";
  ui::Dialog d(ui::FileDialogTemplate(opts));
  RunScripted(d, std::to_string(ui::kOpenFileDialogId) + " cancel\n");
  ui::Item* list = d.Find(ui::kFileList);
  list->entries = entries;
  list->listSel = sel;
  list->listTop = top == kEndOfList ? ui::ScrollBarOf(*list).maxTop : top;
  return {list->rect, ui::ScrollBarOf(*list), d.Draw(BlackScreen())};
}

// Free play's stage dialog of the game at root (its stage files written),
// opened in a window of x's server by the player running `frames` frames:
// the player once it has logged the dialog shown; null, the failure told,
// when its window or the dialog does not come.
std::unique_ptr<WindowedPlayer> OpenStageDialog(const fs::path& root, const shelltest::XvfbServer& x, int frames) {
  testkit::WriteText(root / "keys.txt", kToFreePlay);
  auto player = std::make_unique<WindowedPlayer>(root, x, PlayerArgs(root, frames), PlayerEnv(root));
  if (!player->FindWindow(60000)) {
    ADD_FAILURE() << "no window";
    return nullptr;
  }
  if (!WindowedPlayer::Until(120000, [&] { return DialogShown(root / "dialogs.txt", ui::kOpenFileDialogId); })) {
    ADD_FAILURE() << "the stage dialog did not open";
    return nullptr;
  }
  return player;
}

// The stage dialog is opened from free play; the mouse alone scrolls its
// list to the end (the wheel, or two clicks on the scroll bar's track below
// the thumb) and double-clicks the last row. The screen shows the scroll
// bar with its thumb at the top of the track once the dialog has shown (the
// player logs it as it shows), at the bottom once scrolled, each waited for
// on the screen. The stage double-clicked is the one set up.
TEST(Dialogs, XvfbTheMouseReachesTheLastOfFortyStageFilesAndADoubleClickPlaysIt) {
  if (WindowToolsMissing()) GTEST_SKIP() << "Xvfb, xdotool, xwd or the X client library is not installed";
  testkit::ScratchDir dir;
  // Where the list and its scroll bar stand (the player adds a folder of
  // its own at its start: the entries are counted once the dialog shows).
  const DrawnList opened = StageListAt(std::vector<std::string>(kStageFiles + 1), -1, 0);
  ASSERT_TRUE(opened.bar.shown);
  const ui::PxRect& bar = opened.bar.bar;
  auto at = [](int x, int y) { return std::vector<std::string>{std::to_string(x), std::to_string(y)}; };
  // Into the rows; the track just above the down arrow; the last row in view.
  const auto inList = at(opened.list.left + 40, opened.list.top + 30);
  const auto onTrack = at((bar.left + bar.right) / 2, opened.bar.down.top - 4);
  const int lastRow = opened.bar.rows - 1;
  const auto onLastRow = at(opened.list.left + 40, opened.list.top + 2 + lastRow * ui::kListRowHeight + 7);
  auto move = [](const std::vector<std::string>& point) {
    return std::vector<std::string>{"mousemove", "--window", "WINDOW", point[0], point[1]};
  };
  enum class Scroll { Wheel, Bar };
  const struct {
    const char* name;
    Scroll scroll;
  } cases[] = {{"wheel", Scroll::Wheel}, {"bar", Scroll::Bar}};
  auto play = [&](const char* name, Scroll scroll, const fs::path& root) {
    SCOPED_TRACE(name);
    shelltest::XvfbServer x("800x600x24");
    ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
    const auto run = OpenStageDialog(root, x, 400);
    ASSERT_TRUE(run);
    WindowedPlayer& player = *run;
    // Rows without names: only the scroll bar is judged.
    const std::vector<std::string> rows(std::size_t(StageDialogEntries(root)));
    const DrawnList top = StageListAt(rows, -1, 0), end = StageListAt(rows, -1, kEndOfList);
    std::string last;
    EXPECT_TRUE(player.WaitForPicture(30000, [&](const Frame& shot) { return Mismatch(shot, top.frame, top.bar.bar); }, &last))
        << "no scroll bar at the top of the list: " << last;
    if (scroll == Scroll::Wheel) {
      player.Xdotool(move(inList));
      player.Xdotool({"click", "--repeat", "12", "--delay", "80", "5"});
    } else {
      player.Xdotool(move(onTrack));
      player.Xdotool({"click", "1"});
      // The first page down has moved the thumb before the second click
      // (two quick clicks would make a double-click).
      EXPECT_TRUE(player.WaitForPicture(30000, [&](const Frame& shot) {
        return Mismatch(shot, top.frame, top.bar.bar).empty() ? "the thumb did not move" : "";
      }, &last)) << last;
      player.Xdotool({"click", "1"});
    }
    EXPECT_TRUE(player.WaitForPicture(30000, [&](const Frame& shot) { return Mismatch(shot, end.frame, end.bar.bar); }, &last))
        << "the scroll bar does not show the end of the list: " << last;
    player.Xdotool(move(onLastRow));
    player.Xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
    EXPECT_EQ(player.Ends(120000), 0) << "the dialog was still open, or the player did not end in order";
  };
  // The folders are written first, one after the other: writing one sets
  // this process's game folder for a moment.
  for (const auto& c : cases) FortyStageFiles(dir / c.name);
  std::vector<std::future<void>> runs;
  for (const auto& c : cases)
    runs.push_back(std::async(std::launch::async, play, c.name, c.scroll, dir / c.name));
  for (auto& r : runs) r.get();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(e2e::StagesSetUp(dir / c.name / "trace.txt"), std::vector<std::string>{"data\\levx\\Stage38.levx_001"});
  }
}

// ---- the stage file dialog's list from the keyboard and a held arrow ---------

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
  shelltest::XvfbServer x("800x600x24");
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  const auto run = OpenStageDialog(root, x, 250);
  ASSERT_TRUE(run);
  WindowedPlayer& player = *run;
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
  shelltest::XvfbServer x("800x600x24");
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  const auto run = OpenStageDialog(root, x, 250);
  ASSERT_TRUE(run);
  WindowedPlayer& player = *run;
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

// ---- buttons act when released ------------------------------------------------

// Whether the sound log holds system sound `sound` at frame `from` or later.
bool SoundFrom(const fs::path& log, int sound, long long from) {
  std::ifstream in(log);
  long long frame = 0;
  int s = 0;
  while (in >> frame >> s)
    if (s == sound && frame >= from) return true;
  return false;
}

// The last frame the trace shows shown.
long long LastShown(const fs::path& trace) {
  long long last = 0;
  for (const auto& l : e2e::LinesOf(trace))
    if (l.rfind("shown ", 0) == 0) last = std::max(last, std::atoll(l.c_str() + 6));
  return last;
}

std::vector<std::string> QuitLines(const fs::path& trace) {
  std::vector<std::string> quit;
  for (const auto& l : e2e::LinesOf(trace))
    if (l.rfind("quit-", 0) == 0) quit.push_back(l);
  return quit;
}

// A button's top-left pixel as the screen shows it: "" when it is drawn
// pushed in (grey), else what it is.
std::string PushedIn(const Frame& shot, const ui::PxRect& button) {
  if (shot.width != 640 || shot.height != 480) return "not the window at zoom 1";
  const std::uint32_t got = shot.At(button.left, button.top) & 0xFFFFFFu;
  return got == 0xA0A0A0u ? "" : "the button's corner is " + std::to_string(got);
}

std::vector<std::string> MoveTo(int x, int y) {
  return {"mousemove", "--window", "WINDOW", std::to_string(x), std::to_string(y)};
}

// Space held on the quit box's No (after Tab) and on the replay-save box's
// Cancel (its focus as it opens), in a stage of the demo, which pauses on
// Space: the box stays while Space is down, its button drawn pushed in, and
// answers when Space is let go. The stage then plays on, and its next
// frames find Space up: no pause menu (its sound) comes. Once the box has
// shown, Space goes down and stays down until the screen shows the button
// pushed in, or until the game has gone on 7 frames (a box that answered on
// the press).
TEST(Dialogs, XvfbSpaceAnswersABoxWhenLetGoAndTheStagePlaysOnUnpaused) {
  if (WindowToolsMissing()) GTEST_SKIP() << "Xvfb, xdotool, xwd or the X client library is not installed";
  ui::PxRect yes, no;
  const Frame asked = QuitBox("", &yes, &no);
  const Frame tabbed = QuitBox("box key tab\n");
  const testkit::DrawnBox drawn = testkit::DrawnBoxOver(asked, 0xFF000000u);
  ASSERT_TRUE(drawn.found);
  const ui::PxRect box{drawn.left, drawn.top, drawn.right, drawn.bottom};
  const ui::PxRect noButton{no.left + 1, no.top + 1, no.right - 1, no.bottom - 1};
  // The replay-save question's Cancel, centred on the screen as it opens.
  const int w = ui::DuToPxX(290), h = ui::DuToPxY(170);
  const int left = 320 - w / 2, top = 240 - h / 2 + ui::kCaptionHeight;
  const ui::PxRect cancel{left + ui::DuToPxX(15), top + ui::DuToPxY(130), left + ui::DuToPxX(15 + 260),
                          top + ui::DuToPxY(130 + 24)};
  enum class Box { Quit, Replay };
  const struct {
    const char* name;
    Box box;
  } cases[] = {{"quit box", Box::Quit}, {"replay-save box", Box::Replay}};
  testkit::ScratchDir dir;
  auto play = [&](const char* name, Box which, const fs::path& root) {
    SCOPED_TRACE(name);
    e2e::CopyDemo(root);
    if (which == Box::Replay) e2e::AddIniLines(root, "Replay_On=2\n");  // F1 asks the replay-save question
    testkit::WriteText(root / "keys.txt", kToTheStage);
    shelltest::XvfbServer x("800x600x24");
    ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
    std::vector<std::string> env = PlayerEnv(root);
    env.push_back("MORVANE_SOUND_LOG=" + (root / "sounds.txt").string());
    WindowedPlayer player(root, x, PlayerArgs(root, 700), env);
    ASSERT_TRUE(player.FindWindow(60000)) << "no window";
    player.Xdotool(MoveTo(20, 20));
    std::string last;
    ui::PxRect button;
    if (which == Box::Quit) {
      ASSERT_TRUE(WindowedPlayer::Until(120000, [&] { return ShownAtLeast(root / "trace.txt", 400); }));
      const auto closed = shelltest::RunProcess({kWindowClose, player.WindowId()}, {x.DisplayEnv()}, 20000);
      ASSERT_TRUE(closed.exited && closed.exitCode == 0) << e2e::Describe(closed);
      ASSERT_TRUE(player.WaitForPicture(60000, [&](const Frame& shot) { return Mismatch(shot, asked, box); }, &last))
          << "the quit question did not show: " << last;
      player.Xdotool({"key", "Tab"});
      ASSERT_TRUE(player.WaitForPicture(30000, [&](const Frame& shot) { return Mismatch(shot, tabbed, box); }, &last))
          << "Tab did not take the focus to No: " << last;
      button = noButton;
    } else {
      // F1 by a real key (a scripted key's release would also let Space go).
      ASSERT_TRUE(WindowedPlayer::Until(120000, [&] { return ShownAtLeast(root / "trace.txt", 400); }));
      player.Xdotool({"keydown", "F1"});
      ASSERT_TRUE(WindowedPlayer::Until(120000, [&] { return DialogShown(root / "dialogs.txt", 105); }))
          << "the replay-save question did not show";
      player.Xdotool({"keyup", "F1"});
      // Cancel has the focus: it wears the dark edge.
      ASSERT_TRUE(player.WaitForPicture(30000, [&](const Frame& shot) {
        return (shot.At(cancel.left - 1, cancel.top - 1) & 0xFFFFFFu) == 0xA0A0A0u &&
                       (shot.At(cancel.left, cancel.top) & 0xFFFFFFu) == 0xFFFFFFu
                   ? ""
                   : "Cancel is not drawn with the focus";
      }, &last)) << last;
      button = cancel;
    }
    const long long held = LastShown(root / "trace.txt");
    player.Xdotool({"keydown", "space"});
    EXPECT_TRUE(WindowedPlayer::Until(60000, [&] {
      if (ShownAtLeast(root / "trace.txt", held + 7)) return true;
      std::string ignored;
      return player.WaitForPicture(0, [&](const Frame& shot) { return PushedIn(shot, button); }, &ignored);
    })) << "neither drawn pushed in nor answered";
    player.Xdotool({"keyup", "space"});
    EXPECT_TRUE(WindowedPlayer::Until(120000, [&] { return ShownAtLeast(root / "trace.txt", held + 120); }))
        << "the stage did not play on";
    EXPECT_FALSE(SoundFrom(root / "sounds.txt", 4, held)) << "the pause menu opened";
    EXPECT_EQ(player.Ends(120000), 0);
    if (which == Box::Quit) {
      EXPECT_EQ(QuitLines(root / "trace.txt"), (std::vector<std::string>{"quit-question", "quit-answer no"}));
    } else {
      std::error_code ec;
      EXPECT_EQ(fs::directory_iterator(root / "user_data/rcdx", ec), fs::directory_iterator()) << "a replay was saved";
    }
  };
  std::vector<std::future<void>> runs;
  for (const auto& c : cases) runs.push_back(std::async(std::launch::async, play, c.name, c.box, dir / c.name));
  for (auto& r : runs) r.get();
}

// The quit question on the world map, answered with the mouse: a press on
// Yes draws it pushed in; slid off, it is drawn raised again, and let go
// there it answers nothing (Tab still moves the focus in the question, as
// the screen shows). With the focus back on Yes, a click on the outermost
// pixel of its dark edge answers Yes: the player ends in order.
TEST(Dialogs, XvfbAPressSlidOffYesIsTakenBackAndTheDefaultButtonsEdgeTakesAClick) {
  if (WindowToolsMissing()) GTEST_SKIP() << "Xvfb, xdotool, xwd or the X client library is not installed";
  ui::PxRect yesEdge, noEdge;
  const Frame asked = QuitBox("", &yesEdge, &noEdge);
  const Frame tabbed = QuitBox("box key tab\n");
  const testkit::DrawnBox drawn = testkit::DrawnBoxOver(asked, 0xFF000000u);
  ASSERT_TRUE(drawn.found);
  const ui::PxRect box{drawn.left, drawn.top, drawn.right, drawn.bottom};
  const ui::PxRect yes{yesEdge.left + 1, yesEdge.top + 1, yesEdge.right - 1, yesEdge.bottom - 1};
  testkit::ScratchDir dir;
  const fs::path root = dir / "game";
  e2e::CopyDemo(root);
  testkit::WriteText(root / "keys.txt", kToTheWorldMap);
  shelltest::XvfbServer x("800x600x24");
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  WindowedPlayer player(root, x, PlayerArgs(root, 5000), PlayerEnv(root));
  ASSERT_TRUE(player.FindWindow(60000)) << "no window";
  player.Xdotool(MoveTo(20, 20));
  ASSERT_TRUE(WindowedPlayer::Until(120000, [&] { return ShownAtLeast(root / "trace.txt", 400); }));
  const auto closed = shelltest::RunProcess({kWindowClose, player.WindowId()}, {x.DisplayEnv()}, 20000);
  ASSERT_TRUE(closed.exited && closed.exitCode == 0) << e2e::Describe(closed);
  std::string last;
  ASSERT_TRUE(player.WaitForPicture(60000, [&](const Frame& shot) { return Mismatch(shot, asked, box); }, &last))
      << "the quit question did not show: " << last;
  auto mouse = MoveTo((yes.left + yes.right) / 2, (yes.top + yes.bottom) / 2);
  mouse.insert(mouse.end(), {"mousedown", "1"});
  player.Xdotool(mouse);
  ASSERT_TRUE(player.WaitForPicture(30000, [&](const Frame& shot) { return PushedIn(shot, yes); }, &last))
      << "Yes is not drawn pushed in: " << last;
  player.Xdotool(MoveTo(20, 20));
  ASSERT_TRUE(player.WaitForPicture(30000, [&](const Frame& shot) { return Mismatch(shot, asked, box); }, &last))
      << "slid off, Yes is not drawn raised: " << last;
  player.Xdotool({"mouseup", "1"});
  player.Xdotool({"key", "Tab"});
  ASSERT_TRUE(player.WaitForPicture(30000, [&](const Frame& shot) { return Mismatch(shot, tabbed, box); }, &last))
      << "the question did not stay: " << last;
  player.Xdotool({"key", "Left"});
  ASSERT_TRUE(player.WaitForPicture(30000, [&](const Frame& shot) { return Mismatch(shot, asked, box); }, &last))
      << "the focus did not come back to Yes: " << last;
  auto edge = MoveTo(yesEdge.left, yesEdge.top);
  edge.insert(edge.end(), {"click", "1"});
  player.Xdotool(edge);
  EXPECT_EQ(player.Ends(60000), 0) << "the click on the edge did not answer Yes";
  EXPECT_EQ(QuitLines(root / "trace.txt"), (std::vector<std::string>{"quit-question", "quit-answer yes"}));
}

// ---- a file dialog's name after a box over it --------------------------------

// The name box of the file dialog as our painter draws it after the UI
// script's steps (the name box has the focus), and where it stands.
struct DrawnName {
  ui::PxRect rect;
  Frame frame;
};
DrawnName NameBoxAfter(bool save, const std::string& steps) {
  static std::mutex oneAtATime;
  std::lock_guard lock(oneAtATime);
  ui::FileDialogOptions opts;
  opts.save = save;
  ui::Dialog d(ui::FileDialogTemplate(opts));
  const std::string id = std::to_string(save ? ui::kSaveFileDialogId : ui::kOpenFileDialogId);
  std::string script = id + " type " + std::to_string(ui::kFileName) + " x\n" + id + " key back\n";
  std::istringstream lines(steps);
  for (std::string l; std::getline(lines, l);) script += id + " " + l + "\n";
  RunScripted(d, script + id + " cancel\n");
  return {d.Find(ui::kFileName)->rect, d.Draw(BlackScreen())};
}

// A box the file dialog opens, as the screen shows it: "" once it is drawn
// (drawn = true) or gone (drawn = false).
std::string Box(const Frame& shot, const Frame& painted, bool drawn) {
  const int differing = testkit::BoxPixelsDiffering(shot, 0, 0, painted);
  if (differing < 0) return "no box to judge";
  if (drawn) return differing == 0 ? "" : std::to_string(differing) + " pixels of the box differ";
  return differing > 500 ? "" : "the box is still there";
}

// The file dialogs take typed names (real keys) after a box over them:
// the stage dialog's "not found" box for a typed "nosuch" answered, the
// name is erased and "Stage.levx_001" typed; a click between "Stage" and
// ".levx" puts the caret there (as the screen shows), "02" goes in at it,
// and Return plays Stage02. The replay-save dialog's overwrite question
// for a typed existing name answered No, a new name typed is saved, the
// existing file left as it was. Each key waits for the screen to show what
// the one before did.
TEST(Dialogs, XvfbAFileDialogTakesATypedNameAfterABoxOverIt) {
  if (WindowToolsMissing()) GTEST_SKIP() << "Xvfb, xdotool, xwd or the X client library is not installed";
  const DrawnName empty = NameBoxAfter(false, "");
  const DrawnName emptySave = NameBoxAfter(true, "");
  // "Stage.levx_001" with the caret after "Stage".
  std::string lefts;
  for (int i = 0; i < 9; ++i) lefts += "key left\n";
  const DrawnName caret = NameBoxAfter(false, "type " + std::to_string(ui::kFileName) + " Stage.levx_001\n" + lefts);
  // A column inside the band of "e" | "." where a click puts the caret between them.
  ui::Item typed;
  typed.rect = caret.rect;
  typed.text = "Stage.levx_001";
  int clickX = -1;
  for (int x = typed.rect.left; x < typed.rect.right && clickX < 0; ++x)
    if (ui::EditCaretAt(typed, x) == 5) clickX = x + 1;
  ASSERT_GE(clickX, 0);
  const Frame notFound = testkit::PaintedBox("data\\levx\\nosuch\nファイルが見つかりません。", "ステージファイルの読み込み",
                                             platform::MB_OK | platform::MB_ICONWARNING);
  const Frame overwrite =
      testkit::PaintedBox("user_data\\rcdx\\mine.rcdx_992 は既に存在します。\n上書きしますか？", "リプレイファイルの保存",
                          platform::MB_YESNO | platform::MB_ICONWARNING);
  enum class Which { Stage, Replay };
  testkit::ScratchDir dir;
  const std::vector<std::uint8_t> mine = {'m', 'i', 'n', 'e'};
  // The folders are written one after the other: writing one sets this
  // process's game folder for a moment.
  auto prepare = [&](Which which, const fs::path& root) {
    e2e::CopyDemo(root);
    // F1 saves a replay, named in the save dialog.
    e2e::ChangeSystemData(root, [](SystemData& sys) {
      sys.m_bUseFileDialogs = 1;
      sys.m_bReplayKeySave = 1;
    });
    if (which == Which::Replay) {
      testkit::WriteText(root / "keys.txt", "1\n120 F1\n121\n");
      fs::create_directories(root / "user_data/rcdx");
      testkit::WriteFile(root / "user_data/rcdx/mine.rcdx_992", mine);
    } else {
      testkit::WriteText(root / "keys.txt", kToFreePlay);
    }
  };
  auto play = [&](Which which, const fs::path& root) {
    SCOPED_TRACE(which == Which::Stage ? "stage dialog" : "replay dialog");
    shelltest::XvfbServer x("800x600x24");
    ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
    // The replay is saved from a test play of the stage.
    std::vector<std::string> args = PlayerArgs(root, 600);
    if (which == Which::Replay) args.push_back("data/levx/Stage01.levx");
    WindowedPlayer player(root, x, args, PlayerEnv(root));
    ASSERT_TRUE(player.FindWindow(60000)) << "no window";
    player.Xdotool(MoveTo(20, 20));
    const int dialog = which == Which::Stage ? ui::kOpenFileDialogId : ui::kSaveFileDialogId;
    ASSERT_TRUE(WindowedPlayer::Until(120000, [&] { return DialogShown(root / "dialogs.txt", dialog); }))
        << "the file dialog did not open";
    const DrawnName& cleared = which == Which::Stage ? empty : emptySave;
    const ui::PxRect& name = cleared.rect;
    std::string last;
    if (which == Which::Stage) {
      ASSERT_TRUE(player.WaitForPicture(30000, [&](const Frame& shot) { return Mismatch(shot, empty.frame, name); }, &last))
          << "the name box is not drawn empty with the caret: " << last;
    } else {
      // The proposed name, chosen whole.
      ASSERT_TRUE(player.WaitForPicture(30000, [&](const Frame& shot) {
        if (shot.width != 640 || shot.height != 480) return std::string("not the window at zoom 1");
        int chosen = 0;
        for (int y = name.top; y < name.bottom; ++y)
          for (int x = name.left; x < name.right; ++x) chosen += (shot.At(x, y) & 0xFFFFFFu) == 0x3399FFu;
        return chosen > 50 ? std::string() : std::string("no name chosen");
      }, &last)) << last;
    }
    const Frame& question = which == Which::Stage ? notFound : overwrite;
    player.Xdotool({"type", "--delay", "50", which == Which::Stage ? "nosuch" : "mine"});
    player.Xdotool({"key", "Return"});
    ASSERT_TRUE(player.WaitForPicture(30000, [&](const Frame& shot) { return Box(shot, question, true); }, &last))
        << "the box did not show: " << last;
    // OK; No.
    player.Xdotool(which == Which::Stage ? std::vector<std::string>{"key", "Return"}
                                         : std::vector<std::string>{"key", "--delay", "100", "Tab", "Return"});
    ASSERT_TRUE(player.WaitForPicture(30000, [&](const Frame& shot) { return Box(shot, question, false); }, &last)) << last;
    std::vector<std::string> erase = {"key", "--delay", "50"};
    for (int i = 0; i < (which == Which::Stage ? 6 : 4); ++i) erase.push_back("BackSpace");
    player.Xdotool(erase);
    ASSERT_TRUE(player.WaitForPicture(30000, [&](const Frame& shot) { return Mismatch(shot, cleared.frame, name); }, &last))
        << "the name box is not drawn empty: " << last;
    if (which == Which::Stage) {
      player.Xdotool({"type", "--delay", "50", "Stage.levx_001"});
      auto click = MoveTo(clickX, (name.top + name.bottom) / 2);
      click.insert(click.end(), {"click", "1"});
      player.Xdotool(click);
      EXPECT_TRUE(player.WaitForPicture(30000, [&](const Frame& shot) { return Mismatch(shot, caret.frame, name); }, &last))
          << "the caret is not between \"Stage\" and \".levx\": " << last;
      player.Xdotool({"type", "--delay", "50", "02"});
    } else {
      player.Xdotool({"type", "--delay", "50", "fresh"});
    }
    player.Xdotool({"key", "Return"});
    EXPECT_EQ(player.Ends(120000), 0) << "the name typed was not taken";
    if (which == Which::Stage) {
      EXPECT_EQ(e2e::StagesSetUp(root / "trace.txt"), std::vector<std::string>{"data\\levx\\Stage02.levx_001"});
    } else {
      EXPECT_TRUE(fs::exists(root / "user_data/rcdx/fresh.rcdx_992")) << "not saved under the new name";
      EXPECT_EQ(testkit::ReadFile(root / "user_data/rcdx/mine.rcdx_992"), mine);
    }
  };
  prepare(Which::Stage, dir / "stage");
  prepare(Which::Replay, dir / "replay");
  std::vector<std::future<void>> runs;
  runs.push_back(std::async(std::launch::async, play, Which::Stage, dir / "stage"));
  runs.push_back(std::async(std::launch::async, play, Which::Replay, dir / "replay"));
  for (auto& r : runs) r.get();
}

// Keys, a click and typed text in one quick burst (no wait between them)
// reach the stage dialog's name box in the order given: "Stage0x",
// BackSpace (takes the "x"), ".levx_001", a click between "0" and "." (the
// caret goes there), "2" at the caret, and Return: Stage02 is set up. Text
// taken ahead of the keys and the click puts the letters elsewhere, and the
// name is not found.
TEST(Dialogs, XvfbKeysAClickAndTextTypedInOneBurstReachTheNameBoxInOrder) {
  if (WindowToolsMissing()) GTEST_SKIP() << "Xvfb, xdotool, xwd or the X client library is not installed";
  const DrawnName empty = NameBoxAfter(false, "");
  ui::Item typed;
  typed.rect = empty.rect;
  typed.text = "Stage0.levx_001";
  int clickX = -1;
  for (int x = typed.rect.left; x < typed.rect.right && clickX < 0; ++x)
    if (ui::EditCaretAt(typed, x) == 6) clickX = x + 1;
  ASSERT_GE(clickX, 0);
  testkit::ScratchDir dir;
  const fs::path root = dir / "game";
  e2e::CopyDemo(root);
  e2e::ChangeSystemData(root, [](SystemData& sys) { sys.m_bUseFileDialogs = 1; });
  testkit::WriteText(root / "keys.txt", kToFreePlay);
  shelltest::XvfbServer x("800x600x24");
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  WindowedPlayer player(root, x, PlayerArgs(root, 600), PlayerEnv(root));
  ASSERT_TRUE(player.FindWindow(60000)) << "no window";
  player.Xdotool(MoveTo(20, 20));
  ASSERT_TRUE(WindowedPlayer::Until(120000, [&] { return DialogShown(root / "dialogs.txt", ui::kOpenFileDialogId); }))
      << "the file dialog did not open";
  std::string last;
  ASSERT_TRUE(player.WaitForPicture(30000, [&](const Frame& shot) { return Mismatch(shot, empty.frame, empty.rect); }, &last))
      << "the name box is not drawn empty with the caret: " << last;
  // One xdotool run: its keys and the click follow each other at once.
  std::vector<std::string> burst = {"key", "--delay", "0", "S", "t", "a", "g", "e", "0", "x", "BackSpace",
                                    "period", "l", "e", "v", "x", "underscore", "0", "0", "1"};
  const auto move = MoveTo(clickX, (empty.rect.top + empty.rect.bottom) / 2);
  burst.insert(burst.end(), move.begin(), move.end());
  burst.insert(burst.end(), {"click", "1", "key", "--delay", "0", "2", "Return"});
  player.Xdotool(burst);
  // The stage set up, or a box (the name not found).
  auto boxes = [&] {
    std::string shown;
    for (const auto& l : e2e::LinesOf(root / "dialogs.txt"))
      if (l.rfind(std::to_string(ui::kBoxDialogId) + "\t", 0) == 0) shown += l + "\n";
    return shown;
  };
  ASSERT_TRUE(WindowedPlayer::Until(120000, [&] {
    return !e2e::StagesSetUp(root / "trace.txt").empty() || !boxes().empty();
  })) << "neither a stage nor a box came";
  EXPECT_EQ(boxes(), "");
  EXPECT_EQ(e2e::StagesSetUp(root / "trace.txt"), std::vector<std::string>{"data\\levx\\Stage02.levx_001"});
}

}  // namespace
