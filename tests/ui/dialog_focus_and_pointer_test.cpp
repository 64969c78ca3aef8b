// The toolkit as a keyboard and a mouse use it: a message box's focus
// starts on its default button, moves with Tab, Shift+Tab and the arrows
// and shows, and Return (on its press) or Space (on its release) press the
// focused button; a button takes the mouse's press and acts on its release; a list's
// selection moves with Up, Down, Page Up, Page Down, Home and End and the
// rows shown follow it; a list's rows take clicks and double-clicks (a
// double-click takes a row only when both presses land on it), and the
// wheel and the scroll bar (arrows, held arrows, track, thumb) bring every
// row into view; in the save dialog a double-click enters a folder
// or takes a file; a dialog tells its host while it is on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>

#include "platform/key_state.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "tests/support/testkit.h"
#include "ui/dialog.h"
#include "ui/message_box.h"
#include "ui/file_dialog.h"
#include "ui/ui_script.h"

namespace {

using platform::video::Frame;
using ui::ItemKind;
using ui::UiEvent;

Frame BlackScreen() {
  Frame black;
  black.width = 640;
  black.height = 480;
  black.argb.assign(640 * 480, 0xFF000000u);
  return black;
}

// ---- message boxes -----------------------------------------------------------

struct MessageBoxKeyboard : ::testing::Test {
  std::shared_ptr<ui::UiScript> script = std::make_shared<ui::UiScript>();
  MessageBoxKeyboard() { ui::SetUiScript(script); }
  ~MessageBoxKeyboard() override { ui::SetUiScript(nullptr); }
  void Steps(const std::string& text) {
    std::string error;
    ASSERT_TRUE(script->Parse(text, &error)) << error;
  }
};

TEST_F(MessageBoxKeyboard, TheFocusStartsOnTheDefaultButtonAndTheKeysMoveAndPressIt) {
  using namespace platform;
  struct Case {
    std::uint32_t type;
    const char* keys;  // "box key ..." steps, ", " between them
    int answer;
  } cases[] = {
      {MB_YESNO, "return", IDYES},
      // Space acts when let go, on the button it went down on while that
      // keeps the focus; a release whose press the box never saw does nothing.
      {MB_YESNO, "space, up space", IDYES},
      {MB_YESNO, "space, tab, up space, return", IDNO},
      {MB_YESNO, "up space, tab, return", IDNO},
      {MB_YESNO, "tab, return", IDNO},
      {MB_YESNO, "right, return", IDNO},
      {MB_YESNO, "down, space, up space", IDNO},
      {MB_YESNO, "tab, tab, return", IDYES},
      {MB_YESNO, "right, right, return", IDYES},
      {MB_YESNO, "left, return", IDNO},
      {MB_YESNO, "right, left, return", IDYES},
      // Shift+Tab goes back (from the first button round to the last).
      {MB_YESNO, "0x10, tab, return", IDNO},
      {MB_YESNO, "0x10, tab, up 0x10, tab, return", IDYES},
      {MB_OKCANCEL, "tab, return", IDCANCEL},
      {MB_YESNOCANCEL, "left, return", IDCANCEL},
      {MB_YESNOCANCEL, "tab, tab, space, up space", IDCANCEL},
      {MB_OK, "tab, right, return", IDOK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    std::string steps, keys = c.keys;
    for (std::size_t p = 0; p <= keys.size();) {
      std::size_t q = keys.find(", ", p);
      std::string k = keys.substr(p, q == std::string::npos ? std::string::npos : q - p);
      steps += k.rfind("up ", 0) == 0 ? "box keyup " + k.substr(3) + "\n" : "box key " + k + "\n";
      if (q == std::string::npos) break;
      p = q + 2;
    }
    Steps(steps);
    EXPECT_EQ(ui::ShowMessageBox("a", "b", c.type), c.answer);
    EXPECT_TRUE(script->Empty());
  }
}

// The focus shows: the focused button wears the dark outer edge and the
// dotted focus frame, and the default button gives its edge up meanwhile.
TEST_F(MessageBoxKeyboard, TheFocusedButtonIsDrawnAsTheOneReturnPresses) {
  using namespace platform;
  auto drawn = [&](const std::string& steps) {
    Steps(steps + "box cancel\n");
    ui::MessageBoxDialog box("終了しますか？\n", "終了確認", MB_YESNO);
    box.DoModal();
    const ui::Item* yes = box.Find(IDYES);
    const ui::Item* no = box.Find(IDNO);
    EXPECT_EQ(box.Focus(), steps.empty() ? IDYES : IDNO);
    const Frame f = box.Draw(BlackScreen());
    // Per button: its outer edge (dark or the face), a point of its focus frame.
    auto look = [&](const ui::Item* b) {
      return std::make_pair(f.At(b->rect.left - 1, b->rect.top - 1), f.At(b->rect.left + 3, b->rect.top + 3));
    };
    return std::make_pair(look(yes), look(no));
  };
  const auto first = drawn("");
  const auto tabbed = drawn("box key tab\n");
  const auto focusedLook = std::make_pair(0xFFA0A0A0u, 0xFF000000u);
  const auto plainLook = std::make_pair(0xFFF0F0F0u, 0xFFF0F0F0u);
  EXPECT_EQ(first.first, focusedLook);
  EXPECT_EQ(first.second, plainLook);
  EXPECT_EQ(tabbed.first, plainLook);
  EXPECT_EQ(tabbed.second, focusedLook);
}

// ---- lists with the mouse ----------------------------------------------------

// An interactive host fed by the test: each event comes from `next` (false:
// none left, the dialog is closed); it keeps the order of presents and
// on-screen notices. Its clock stands still unless a step moves it.
struct FedHost : ui::ModalHost {
  std::function<bool(UiEvent&)> next;
  std::vector<std::string> calls;
  std::uint32_t now = 0;
  bool Interactive() const override { return true; }
  std::uint32_t NowMs() override { return now; }
  bool NextEvent(UiEvent& e, int) override {
    if (next && next(e)) return true;
    e = {};
    e.type = UiEvent::Close;
    return true;
  }
  Frame Background() override { return BlackScreen(); }
  void Present(const Frame&) override {
    if (calls.empty() || calls.back() != "present") calls.push_back("present");
  }
  void DialogOnScreen(bool on) override { calls.push_back(on ? "on" : "off"); }
};

constexpr int kList = 50;

// A dialog with a list of the given number of entries and, by default, 10
// rows in view.
struct ListDialog : ui::Dialog {
  int count;
  std::vector<int> doubleClicked;
  std::vector<int> commands;
  explicit ListDialog(int n, int listHeight = 100) : ui::Dialog(Template(listHeight)), count(n) {}
  static ui::DialogTemplate Template(int listHeight) {
    ui::DialogTemplate t;
    t.id = 910;
    t.caption = "list";
    t.w = 220;
    t.h = 130;
    t.items = {{kList, ItemKind::ListBox, "", 10, 10, 200, listHeight},
               {1000, ItemKind::DefPushButton, "OK", 40, 112, 50, 14}};
    return t;
  }
  void OnInitDialog() override {
    ui::Item* list = Find(kList);
    for (int i = 0; i < count; ++i) list->entries.push_back("file" + std::to_string(i));
  }
  void OnCommand(int id) override { commands.push_back(id); }
  void OnListDoubleClick(int id) override { doubleClicked.push_back(Find(id)->listSel); }
};

struct ListsWithTheMouse : ::testing::Test {
  FedHost host;
  ListsWithTheMouse() {
    ui::SetUiScript(nullptr);
    ui::SetModalHost(&host);
  }
  ~ListsWithTheMouse() override { ui::SetModalHost(nullptr); }
  // Runs the dialog through the steps; each step makes the event from the
  // dialog as it stands (its layout is known once it runs).
  void Run(ui::Dialog& d, std::vector<std::function<UiEvent(ui::Dialog&)>> steps) {
    std::size_t at = 0;
    host.next = [&](UiEvent& e) {
      if (at == steps.size()) return false;
      e = steps[at++](d);
      return true;
    };
    d.DoModal();
    EXPECT_EQ(at, steps.size());
  }
};

UiEvent Pointer(UiEvent::Type type, int x, int y) {
  UiEvent e;
  e.type = type;
  e.x = x;
  e.y = y;
  return e;
}
// The middle of row `shown` of the rows in view.
std::function<UiEvent(ui::Dialog&)> OnRow(UiEvent::Type type, int shown) {
  return [=](ui::Dialog& d) {
    const ui::PxRect r = d.Find(kList)->rect;
    return Pointer(type, r.left + 20, r.top + 2 + shown * ui::kListRowHeight + 7);
  };
}
std::function<UiEvent(ui::Dialog&)> Wheel(int notches) {
  return [=](ui::Dialog&) {
    UiEvent e;
    e.type = UiEvent::Wheel;
    e.wheel = notches;
    return e;
  };
}
// A point of a part of the scroll bar.
std::function<UiEvent(ui::Dialog&)> OnBar(UiEvent::Type type, ui::PxRect ui::ListScrollBar::*part, int dy = 0) {
  return [=](ui::Dialog& d) {
    const ui::ListScrollBar bar = ui::ScrollBarOf(*d.Find(kList));
    const ui::PxRect r = bar.*part;
    return Pointer(type, (r.left + r.right) / 2, (r.top + r.bottom) / 2 + dy);
  };
}
// Records the first row in view when the step comes.
std::function<UiEvent(ui::Dialog&)> Note(std::vector<int>& tops) {
  return [&tops](ui::Dialog& d) {
    tops.push_back(d.Find(kList)->listTop);
    return UiEvent{};
  };
}

// The clock reaches t (ms) with no event: what is due meanwhile happens.
std::function<UiEvent(ui::Dialog&)> At(FedHost& host, std::uint32_t t) {
  return [&host, t](ui::Dialog&) {
    host.now = t;
    return UiEvent{};
  };
}

// A scroll-bar arrow held down steps at once, again 250 ms later, then
// every 50 ms; only while the pointer is on it (dragged off, it waits;
// back on, it goes on); letting go, or a press elsewhere, ends it. A
// quick second press (a double-click) steps and holds as a press does.
// The clock here wraps in the middle of the hold.
// ---- buttons with the mouse -----------------------------------------------

using ButtonsWithTheMouse = ListsWithTheMouse;

// A point of a button of the box: dx, dy from its top-left corner.
std::function<UiEvent(ui::Dialog&)> OnButton(UiEvent::Type type, int id, int dx = 8, int dy = 8) {
  return [=](ui::Dialog& d) {
    const ui::PxRect r = d.Find(id)->rect;
    return Pointer(type, r.left + dx, r.top + dy);
  };
}
std::function<UiEvent(ui::Dialog&)> Outside(UiEvent::Type type) {
  return [=](ui::Dialog&) { return Pointer(type, 2, 2); };
}

// A button acts when the press and the release both land on it: a press
// slid off is taken back (slid back on, it acts), a release on a button
// the press did not start on does nothing. The dark edge the focused
// button wears takes the pointer as the button does; the plain button
// has none. While pressed with the pointer on it the button is drawn
// pushed in, and drawn as before once the pointer leaves it.
TEST_F(ButtonsWithTheMouse, AButtonActsWhenPressedAndReleasedOnIt) {
  using namespace platform;
  using Step = std::function<UiEvent(ui::Dialog&)>;
  const struct {
    const char* name;
    std::vector<Step> steps;
    int result;  // 0: the box is still open when closed
  } cases[] = {
      {"pressed and released on Yes", {OnButton(UiEvent::Click, IDYES), OnButton(UiEvent::ButtonUp, IDYES)}, IDYES},
      {"slid off", {OnButton(UiEvent::Click, IDYES), Outside(UiEvent::Drag), Outside(UiEvent::ButtonUp)}, 0},
      {"slid off and back",
       {OnButton(UiEvent::Click, IDYES), Outside(UiEvent::Drag), OnButton(UiEvent::Drag, IDYES),
        OnButton(UiEvent::ButtonUp, IDYES)},
       IDYES},
      {"slid from Yes to No", {OnButton(UiEvent::Click, IDYES), OnButton(UiEvent::Drag, IDNO), OnButton(UiEvent::ButtonUp, IDNO)}, 0},
      {"released with no press", {OnButton(UiEvent::ButtonUp, IDYES)}, 0},
      {"the focused button's dark edge", {OnButton(UiEvent::Click, IDYES, -1, -1), OnButton(UiEvent::ButtonUp, IDYES, -1, -1)}, IDYES},
      {"no edge round the other", {OnButton(UiEvent::Click, IDNO, -1, -1), OnButton(UiEvent::ButtonUp, IDNO, -1, -1)}, 0},
      {"a double-click is a press", {OnButton(UiEvent::DoubleClick, IDNO), OnButton(UiEvent::ButtonUp, IDNO)}, IDNO},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui::MessageBoxDialog box("a", "b", MB_YESNO);
    std::size_t at = 0;
    bool closed = false;  // still open after the steps: the host closes it (No)
    host.next = [&](UiEvent& e) {
      if (at == c.steps.size()) return !(closed = true);
      e = c.steps[at++](box);
      return true;
    };
    const int answer = box.DoModal();
    EXPECT_EQ(closed ? 0 : answer, c.result);
    EXPECT_EQ(at, c.steps.size());
  }
  // The button's top-left pixel: white raised, grey pushed in.
  std::vector<std::uint32_t> looks;
  auto look = [&](ui::Dialog& d) {
    const ui::PxRect r = d.Find(IDYES)->rect;
    looks.push_back(d.Draw(BlackScreen()).At(r.left, r.top));
    return UiEvent{};
  };
  ui::MessageBoxDialog box("a", "b", MB_YESNO);
  Run(box, {look, OnButton(UiEvent::Click, IDYES), look, Outside(UiEvent::Drag), look, OnButton(UiEvent::Drag, IDYES),
            look});
  EXPECT_EQ(looks, (std::vector<std::uint32_t>{0xFFFFFFFFu, 0xFFA0A0A0u, 0xFFFFFFFFu, 0xFFA0A0A0u}));
}

TEST_F(ListsWithTheMouse, AHeldArrowStepsAtOnceThenRepeatsWhileHeld) {
  ListDialog d(40);  // 10 rows in view: the first row in view goes from 0 to 30
  const std::uint32_t t0 = 0xFFFFFF00u;  // 256 ms before the clock wraps
  auto t = [&](int ms) { return t0 + static_cast<std::uint32_t>(ms); };
  std::vector<int> tops;
  Run(d, {At(host, t(0)), OnBar(UiEvent::Click, &ui::ListScrollBar::down), Note(tops),
          At(host, t(249)), Note(tops), At(host, t(250)), Note(tops), At(host, t(299)), Note(tops),
          At(host, t(300)), Note(tops), At(host, t(351)), Note(tops),
          // Off the arrow (onto the track) nothing steps; back on, it goes on.
          OnBar(UiEvent::Drag, &ui::ListScrollBar::down, -ui::kScrollBarWidth), At(host, t(600)), Note(tops),
          OnBar(UiEvent::Drag, &ui::ListScrollBar::down), Note(tops), At(host, t(700)), Note(tops),
          // Let go: nothing more.
          OnBar(UiEvent::ButtonUp, &ui::ListScrollBar::down), At(host, t(5000)), Note(tops),
          // The up arrow double-clicked holds as well; held to the top.
          OnBar(UiEvent::Click, &ui::ListScrollBar::up), OnBar(UiEvent::ButtonUp, &ui::ListScrollBar::up),
          OnBar(UiEvent::DoubleClick, &ui::ListScrollBar::up), Note(tops), At(host, t(5250)), Note(tops),
          At(host, t(5300)), At(host, t(5350)), At(host, t(5400)), At(host, t(5450)), Note(tops),
          // A press elsewhere (a row) ends the hold.
          OnRow(UiEvent::Click, 0), At(host, t(9000)), Note(tops)});
  EXPECT_EQ(tops, (std::vector<int>{1, 1, 2, 2, 3, 4, 4, 4, 5, 5, 3, 2, 0, 0}));
  EXPECT_EQ(d.Find(kList)->listSel, 0);
}

// A click chooses a row; a double-click takes a row only when both of its
// presses land on it. Its second press on another row (the presses of a
// quick run may be apart), or after a press on no row, the scroll bar or
// another entry scrolled under the pointer, chooses as a click does and
// takes nothing.
TEST_F(ListsWithTheMouse, ADoubleClickTakesARowOnlyWhenBothPressesLandOnIt) {
  using Step = std::function<UiEvent(ui::Dialog&)>;
  auto up = [](int shown) { return OnRow(UiEvent::ButtonUp, shown); };
  const struct {
    const char* name;
    int entries;
    std::vector<Step> steps;
    std::vector<int> taken;  // the rows taken
    int sel;
    std::size_t commands;  // the choices the dialog was told of
  } cases[] = {
      {"both presses on a row", 5, {OnRow(UiEvent::Click, 1), up(1), OnRow(UiEvent::DoubleClick, 1)}, {1}, 1, 2},
      {"on two rows", 5, {OnRow(UiEvent::Click, 1), up(1), OnRow(UiEvent::DoubleClick, 3)}, {}, 3, 2},
      {"on two rows, then twice on the second", 5,
       {OnRow(UiEvent::Click, 1), OnRow(UiEvent::DoubleClick, 2), OnRow(UiEvent::Click, 2), OnRow(UiEvent::DoubleClick, 2)},
       {2}, 2, 4},
      {"first below the rows", 5, {OnRow(UiEvent::Click, 7), OnRow(UiEvent::DoubleClick, 2)}, {}, 2, 1},
      {"both below the rows", 5, {OnRow(UiEvent::Click, 7), OnRow(UiEvent::DoubleClick, 8)}, {}, -1, 0},
      {"no press before", 5, {OnRow(UiEvent::DoubleClick, 2)}, {}, 2, 1},
      {"first on the scroll bar", 40, {OnBar(UiEvent::Click, &ui::ListScrollBar::thumb), OnRow(UiEvent::DoubleClick, 0)}, {}, 0, 1},
      {"scrolled between the presses", 40, {OnRow(UiEvent::Click, 1), Wheel(-1), OnRow(UiEvent::DoubleClick, 1)}, {}, 4, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ListDialog d(c.entries);
    Run(d, c.steps);
    EXPECT_EQ(d.doubleClicked, c.taken);
    EXPECT_EQ(d.Find(kList)->listSel, c.sel);
    EXPECT_EQ(d.commands, std::vector<int>(c.commands, kList));
  }
  // Five rows fit: no scroll bar, the row reaches the list's right edge.
  ListDialog d(5);
  Run(d, {});
  EXPECT_FALSE(ui::ScrollBarOf(*d.Find(kList)).shown);
}

TEST_F(ListsWithTheMouse, TheWheelAndTheScrollBarReachEveryRow) {
  ListDialog d(40);  // 10 rows in view: the first row in view goes from 0 to 30
  std::vector<int> tops;
  Run(d, {Wheel(-1), Note(tops), Wheel(-20), Note(tops), Wheel(2), Note(tops),
          OnBar(UiEvent::Click, &ui::ListScrollBar::up), Note(tops),
          OnBar(UiEvent::Click, &ui::ListScrollBar::down), Note(tops),
          Wheel(20), Note(tops),
          // The track below the thumb pages down, above it pages up.
          OnBar(UiEvent::Click, &ui::ListScrollBar::down, -ui::kScrollBarWidth), Note(tops),
          OnBar(UiEvent::Click, &ui::ListScrollBar::up, ui::kScrollBarWidth), Note(tops),
          // The thumb dragged to the far end and let go; a later move drags nothing.
          OnBar(UiEvent::Click, &ui::ListScrollBar::thumb),
          OnBar(UiEvent::Drag, &ui::ListScrollBar::thumb, 1000), Note(tops),
          OnBar(UiEvent::ButtonUp, &ui::ListScrollBar::thumb),
          OnBar(UiEvent::Drag, &ui::ListScrollBar::thumb, -1000), Note(tops),
          // The last row, double-clicked.
          OnRow(UiEvent::Click, 9), OnRow(UiEvent::ButtonUp, 9), OnRow(UiEvent::DoubleClick, 9)});
  EXPECT_EQ(tops, (std::vector<int>{3, 30, 24, 23, 24, 0, 10, 0, 30, 30}));
  EXPECT_EQ(d.doubleClicked, std::vector<int>{39});
  // The scroll bar is drawn with its thumb at the end of the track; the
  // rows stop short of the bar.
  const ui::ListScrollBar bar = ui::ScrollBarOf(*d.Find(kList));
  ASSERT_TRUE(bar.shown);
  EXPECT_EQ(bar.thumb.bottom, bar.down.top);
  EXPECT_GE(bar.thumb.bottom - bar.thumb.top, 8);
  const Frame f = d.Draw(BlackScreen());
  ASSERT_EQ(f.width, 640);
  const int x = (bar.bar.left + bar.bar.right) / 2;
  const int lastRowY = d.Find(kList)->rect.top + 2 + 9 * ui::kListRowHeight + 7;
  EXPECT_EQ(f.At(x, bar.thumb.top + 3), 0xFFC4C4C4u);          // the thumb
  EXPECT_EQ(f.At(x, bar.up.bottom + 3), 0xFFE8E8E8u);          // the track above it
  EXPECT_EQ(f.At(bar.bar.left - 2, lastRowY), 0xFF3399FFu);   // the chosen row, up to the bar
  EXPECT_NE(f.At(bar.bar.left + 2, lastRowY), 0xFF3399FFu);
}

// The list's keys, as a list box of the system takes them. Each run starts
// from the dialog as it opens (nothing chosen, the first row at the top;
// Tab gives the list the focus) and ends with the row chosen and the first
// row in view. Page Up and Page Down move a page less one row, but at least
// one row (a list that shows a single row), Home and End to the ends; the
// view follows the selection as little as it takes, also back from where
// the wheel left it. Every move tells the dialog.
TEST_F(ListsWithTheMouse, PageKeysHomeAndEndMoveTheSelectionAndTheRowsShownFollow) {
  using namespace platform;
  constexpr int kOneRow = 14;  // a list's height (dialog units) that shows one row
  const struct {
    const char* name;
    int entries;
    std::vector<int> keys;  // 0: a wheel notch towards the end
    int sel, top;
    int listHeight = 100;
  } cases[] = {
      {"page down", 40, {VK_NEXT}, 9, 0},
      {"page down twice", 40, {VK_NEXT, VK_NEXT}, 18, 9},
      {"page down twice, page up", 40, {VK_NEXT, VK_NEXT, VK_PRIOR}, 9, 9},
      {"page up with nothing chosen", 40, {VK_PRIOR}, 0, 0},
      {"end", 40, {VK_END}, 39, 30},
      {"end, page down", 40, {VK_END, VK_NEXT}, 39, 30},
      {"end, page up twice", 40, {VK_END, VK_PRIOR, VK_PRIOR}, 21, 21},
      {"end, home", 40, {VK_END, VK_HOME}, 0, 0},
      {"home, up", 40, {VK_HOME, VK_UP}, 0, 0},
      {"down twice, page down", 40, {VK_DOWN, VK_DOWN, VK_NEXT}, 10, 1},
      {"end, up", 40, {VK_END, VK_UP}, 38, 30},
      {"wheeled away, then down", 40, {VK_DOWN, 0, 0, 0, VK_DOWN}, 1, 1},
      {"wheeled away, then page up", 40, {VK_HOME, 0, 0, 0, VK_PRIOR}, 0, 0},
      {"five entries: page down", 5, {VK_NEXT}, 4, 0},
      {"five entries: end, page up", 5, {VK_END, VK_PRIOR}, 0, 0},
      {"one entry: end, home", 1, {VK_END, VK_HOME}, 0, 0},
      {"one row in view: page down", 5, {VK_NEXT}, 1, 1, kOneRow},
      {"one row in view: page down twice", 5, {VK_NEXT, VK_NEXT}, 2, 2, kOneRow},
      {"one row in view: end, page up", 5, {VK_END, VK_PRIOR}, 3, 3, kOneRow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ListDialog d(c.entries, c.listHeight);
    std::vector<std::function<UiEvent(ui::Dialog&)>> steps;
    auto key = [](int vk) {
      return [vk](ui::Dialog&) {
        UiEvent e;
        e.type = UiEvent::Key;
        e.key = vk;
        return e;
      };
    };
    steps.push_back(key(VK_TAB));
    for (int k : c.keys) steps.push_back(k ? std::function<UiEvent(ui::Dialog&)>(key(k)) : Wheel(-1));
    Run(d, steps);
    EXPECT_EQ(ui::ScrollBarOf(*d.Find(kList)).rows, c.listHeight == kOneRow ? 1 : 10);
    EXPECT_EQ(d.Find(kList)->listSel, c.sel);
    EXPECT_EQ(d.Find(kList)->listTop, c.top);
    const std::size_t moves = std::count_if(c.keys.begin(), c.keys.end(), [](int k) { return k != 0; });
    EXPECT_EQ(d.commands, std::vector<int>(moves, kList));
  }
}

// The save dialog with the mouse: a double-clicked folder is entered ("..\"
// goes back up), a double-clicked file is taken as OK takes it, so an
// existing one asks first (No keeps the dialog, Yes chooses the file).
TEST_F(ListsWithTheMouse, ADoubleClickInTheSaveDialogEntersAFolderOrTakesAFile) {
  testkit::ScratchDir dir;
  std::filesystem::create_directories(dir / "user_data/rcdx/sub");
  testkit::WriteText(dir / "user_data/rcdx/a.rcdx_992", "x");
  ui::FileDialogOptions opts;
  opts.save = true;
  opts.folder = "user_data\\rcdx\\";
  opts.pattern = "*.rcdx_992";
  opts.defaultExt = "rcdx_992";
  opts.initialName = "new";
  // Where the list stands (laid out by a dialog of the same template).
  ui::Dialog layout(ui::FileDialogTemplate(opts));
  layout.DoModal();  // closed at once: the host has no event for it
  const ui::PxRect list = layout.Find(ui::kFileList)->rect;
  auto row = [&](UiEvent::Type type, int n) {
    return Pointer(type, list.left + 20, list.top + 2 + n * ui::kListRowHeight + 7);
  };
  // The overwrite question is the window host's box: No, then Yes.
  testkit::Host().Clear();
  testkit::Host().ScriptAnswer(platform::IDNO);
  testkit::Host().ScriptAnswer(platform::IDYES);
  // Rows: "..\\", "sub\\", "a.rcdx_992"; each double-clicked.
  std::deque<UiEvent> events;
  for (int n : {2, 1, 0, 2}) {
    events.push_back(row(UiEvent::Click, n));
    events.push_back(row(UiEvent::ButtonUp, n));
    events.push_back(row(UiEvent::DoubleClick, n));
  }
  host.next = [&](UiEvent& e) {
    if (events.empty()) return false;
    e = events.front();
    events.pop_front();
    return true;
  };
  std::string chosen;
  EXPECT_EQ(ui::RunFileDialog(opts, chosen), 1);
  EXPECT_EQ(chosen, "user_data\\rcdx\\a.rcdx_992");
  EXPECT_TRUE(events.empty());
  const auto boxes = testkit::Host().Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].type & 0xF, platform::MB_YESNO);
  EXPECT_NE(boxes[1].text.find("a.rcdx_992"), std::string::npos);
  testkit::Host().Clear();
}

// The host hears of the dialog before its first frame and after its last,
// so that it can keep other frames off the screen meanwhile; a box over a
// dialog nests inside.
TEST_F(ListsWithTheMouse, TheHostKnowsWhileADialogIsOnTheScreen) {
  struct Asking : ListDialog {
    Asking() : ListDialog(3) {}
    void OnCommand(int id) override {
      if (id == kList) ui::ShowMessageBox("a", "b", platform::MB_OK);
    }
  } d;
  Run(d, {OnRow(UiEvent::Click, 0), [](ui::Dialog&) {
            UiEvent e;
            e.type = UiEvent::Key;
            e.key = platform::VK_RETURN;
            return e;
          }});
  EXPECT_EQ(host.calls, (std::vector<std::string>{"on", "present", "on", "present", "off", "present", "off"}));
}

}  // namespace
