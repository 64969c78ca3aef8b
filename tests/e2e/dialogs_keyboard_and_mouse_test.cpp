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

}  // namespace
