// The toolkit: bindings, commands, placement, keys and the input method,
// message boxes, and the UI script's refusal of unexpected dialogs.
#include "ui/dialog.h"

#include <gtest/gtest.h>

#include "core/report.h"
#include "platform/key_state.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "tests/support/dialog_log.h"
#include "tests/support/drawn_box.h"
#include "tests/support/testkit.h"
#include "ui/message_box.h"
#include "ui/ui_script.h"

namespace {

using ui::ItemKind;
using ui::ScriptStep;

ui::DialogTemplate Sample() {
  ui::DialogTemplate t;
  t.id = 900;
  t.caption = "テスト";
  t.w = 200;
  t.h = 100;
  t.items = {
      {10, ItemKind::RadioButton, "A", 10, 10, 60, 12},
      {11, ItemKind::RadioButton, "B", 10, 24, 60, 12},
      {12, ItemKind::CheckBox, "C", 10, 38, 60, 12},
      {13, ItemKind::Edit, "", 80, 10, 100, 14},
      {1000, ItemKind::DefPushButton, "OK", 40, 70, 50, 16},
      {1001, ItemKind::PushButton, "Cancel", 110, 70, 50, 16},
  };
  return t;
}

// Starts every test with a fresh script and records.
struct UiTest : ::testing::Test {
  testkit::ScratchDir dir;
  testkit::DialogLog log;
  std::shared_ptr<ui::UiScript> script = std::make_shared<ui::UiScript>();
  UiTest() {
    ui::SetUiScript(script);
  }
  ~UiTest() override { ui::SetUiScript(nullptr); }
  void Steps(const std::string& text) {
    std::string error;
    // Scripts are UTF-8; the literals here are Shift-JIS.
    ASSERT_TRUE(script->Parse(platform::SjisToUtf8(text), &error)) << error;
  }
};

struct Bound : ui::Dialog {
  std::int32_t mode = 0, flag = 1;
  std::string text = "xy";
  int commands = 0;
  Bound() : ui::Dialog(Sample()) {}
  void OnInitDialog() override {
    BindRadio(10, &mode, 1);
    BindRadio(11, &mode, 0);
    BindCheck(12, &flag);
    BindEdit(13, &text, 0, {});
    PushControls();
  }
  void OnCommand(int id) override {
    ++commands;
    // A command raised from inside a command handler is dropped.
    if (id == 12) Command(1001);
    ui::Dialog::OnCommand(id);
  }
};

TEST_F(UiTest, BindingsPushAndPullOnlyOnAcceptance) {
  Steps("900 click 10\n900 click 12\n900 type 13 hello\n900 click 1000\n");
  Bound d;
  EXPECT_EQ(d.DoModal(), platform::IDOK);
  EXPECT_EQ(d.mode, 1);
  EXPECT_EQ(d.flag, 0);
  EXPECT_EQ(d.text, "hello");
  EXPECT_EQ(d.commands, 3);  // 10, 12 and 1000; the nested 1001 never ran
  EXPECT_TRUE(testkit::UiScriptFailures().empty());

  Steps("900 click 10\n900 type 13 zz\n900 cancel\n");
  Bound c;
  EXPECT_EQ(c.DoModal(), 0);
  EXPECT_EQ(c.mode, 0);
  EXPECT_EQ(c.text, "xy");
}

TEST_F(UiTest, RadioButtonsOfAGroupExcludeEachOther) {
  Steps("900 click 11\n900 click 10\n900 click 1000\n");
  Bound d;
  d.mode = 0;
  EXPECT_EQ(d.DoModal(), platform::IDOK);
  EXPECT_EQ(d.IsChecked(10), 1);
  EXPECT_EQ(d.IsChecked(11), 0);
  EXPECT_EQ(d.mode, 1);
}

TEST_F(UiTest, CompositionTakesEnterAndEscape) {
  // Enter while composing confirms the composition only; the next Enter is the default button.
  Steps("900 type 13 a\n900 compose あい\n900 key return\n900 compose う\n900 key escape\n900 key return\n");
  Bound d;
  EXPECT_EQ(d.DoModal(), platform::IDOK);
  EXPECT_EQ(d.text, "aあい");
  EXPECT_TRUE(testkit::UiScriptFailures().empty());
}

TEST_F(UiTest, EditKeys) {
  Steps("900 type 13 abc\n900 key back\n900 key home\n900 key delete\n900 click 1000\n");
  Bound d;
  EXPECT_EQ(d.DoModal(), platform::IDOK);
  EXPECT_EQ(d.text, "b");
}

TEST_F(UiTest, UnexpectedDialogFailsInsteadOfHanging) {
  Steps("901 click 1000\n");
  Bound d;
  EXPECT_EQ(d.DoModal(), 0);
  ASSERT_EQ(testkit::UiScriptFailures().size(), 1u);
  EXPECT_NE(testkit::UiScriptFailures()[0].find("dialog 900"), std::string::npos);
  // Headless with nothing left to answer: the same.
  script->Pop();
  Bound e;
  EXPECT_EQ(e.DoModal(), 0);
  EXPECT_EQ(testkit::UiScriptFailures().size(), 2u);
  ASSERT_EQ(log.Shown().size(), 2u);
  EXPECT_EQ(log.Shown()[0].caption, "テスト");
}

TEST_F(UiTest, HeadlessWithoutScriptTakesTheDefaultButton) {
  ui::SetUiScript(nullptr);
  Bound d;
  EXPECT_EQ(d.DoModal(), platform::IDOK);
  EXPECT_EQ(d.text, "xy");
  EXPECT_TRUE(testkit::UiScriptFailures().empty());
  EXPECT_EQ(log.Shown().size(), 1u);
}

platform::video::Frame BlackScreen() {
  platform::video::Frame black;
  black.width = 640;
  black.height = 480;
  black.argb.assign(640 * 480, 0xFF000000u);
  return black;
}

// Where the dialog is drawn on a black screen.
testkit::DrawnBox DrawnAt(const ui::Dialog& d) { return testkit::DrawnBoxOver(d.Draw(BlackScreen()), 0xFF000000u); }

TEST_F(UiTest, PlacementStaysOnTheScreen) {
  Steps("900 cancel\n900 cancel\n");
  Bound d;
  d.MoveTo(600, -5);
  d.DoModal();
  const testkit::DrawnBox moved = DrawnAt(d);
  ASSERT_TRUE(moved.found);
  EXPECT_EQ(moved.left, 640 - d.Width());
  EXPECT_EQ(moved.top, 0);
  EXPECT_EQ(moved.Width(), d.Width());
  EXPECT_EQ(moved.Height(), d.Height());
  Bound centred;
  centred.DoModal();
  const testkit::DrawnBox middle = DrawnAt(centred);
  EXPECT_EQ(middle.left, (640 - centred.Width()) / 2);
  EXPECT_EQ(middle.top, (480 - centred.Height()) / 2);
  EXPECT_EQ(centred.Width(), 350);  // 200 dialog units x 1.75
  EXPECT_EQ(centred.Height(), 150 + ui::kCaptionHeight);
  EXPECT_EQ(middle.Width(), 350);
  EXPECT_EQ(middle.Height(), 150 + ui::kCaptionHeight);
}

TEST_F(UiTest, MissingControlRaisesTheQuitFlagAndClosesTheWindow) {
  testkit::Host().Clear();
  Bound d;
  EXPECT_EQ(d.Find(4242), nullptr);
  EXPECT_EQ(g_bQuit.load(), 1);
  const auto posted = testkit::Host().Posted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].message, platform::WM_CLOSE);
  testkit::Host().Clear();
  g_bQuit = 0;
}

// A window of the program besides the dialogs, as the window set sees it.
struct OtherWindow : ui::FrameworkWindow {
  bool shown = true, enabled = true;
  void ShowFrameworkWindow(bool show) override { shown = show; }
  void EnableFrameworkWindow(bool enable) override { enabled = enable; }
};

// Records what the other window looks like while the dialog runs, and the
// keys its controls get through the keyboard hook.
struct Watching : Bound {
  OtherWindow* other = nullptr;
  bool shownInside = true, enabledInside = true;
  std::vector<std::pair<int, bool>> keys;
  void OnInitDialog() override {
    Bound::OnInitDialog();
    shownInside = other->shown;
    enabledInside = other->enabled;
  }
  void OnControlKey(int vk, bool controlHeld) override { keys.emplace_back(vk, controlHeld); }
};

TEST_F(UiTest, ModalDialogHidesOrDisablesTheOtherWindowsWhileItRuns) {
  OtherWindow other;
  ui::ProgramWindows().Add(&other);
  struct Case {
    int options;
    bool shown, enabled;
  } cases[] = {{ui::kModalDisableOthers, true, false}, {ui::kModalHideOthers, false, true},
               {ui::kModalHideOthers | ui::kModalDisableOthers, false, false}, {0, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    Steps("900 key 0x41\n900 cancel\n");
    Watching d;
    d.other = &other;
    d.DoModal(c.options);
    EXPECT_EQ(d.shownInside, c.shown);
    EXPECT_EQ(d.enabledInside, c.enabled);
    EXPECT_EQ(d.keys.size(), 1u);  // the keyboard hook runs while the dialog does
    EXPECT_TRUE(other.shown);
    EXPECT_TRUE(other.enabled);
  }
  // A box over a dialog: the window is enabled again only when both have ended.
  struct Nested : Watching {
    bool enabledAfterBox = true;
    void OnInitDialog() override {
      Watching::OnInitDialog();
      ui::ShowMessageBox("a", "b", platform::MB_OK);
      enabledAfterBox = other->enabled;
    }
  };
  Steps("box click 1\n900 cancel\n");
  Nested n;
  n.other = &other;
  n.DoModal();
  EXPECT_FALSE(n.enabledAfterBox);
  EXPECT_TRUE(other.enabled);
  ui::ProgramWindows().Remove(&other);
}

// The keyboard hook: Control held is seen with every key the controls get;
// forwarded keys (space, arrows, delete, F1 to F8) and the others reach the
// controls once each, Tab and an Enter that confirms a composition never.
TEST_F(UiTest, KeyboardHookTellsTheControlsWhetherControlIsHeld) {
  using namespace platform;
  Steps("900 key 0x41\n900 key control\n900 key 0x41\n900 key down\n900 key tab\n900 keyup control\n"
        "900 key 0x70\n900 compose あ\n900 key return\n900 cancel\n");
  OtherWindow other;
  Watching d;
  d.other = &other;
  d.DoModal();
  const std::vector<std::pair<int, bool>> want = {
      {0x41, false}, {VK_CONTROL, true}, {0x41, true}, {VK_DOWN, true}, {VK_F1, false}};
  EXPECT_EQ(d.keys, want);
  EXPECT_TRUE(testkit::UiScriptFailures().empty());
  // The flag goes with the hook: a dialog that ends with Control held leaves
  // none to the next dialog.
  Steps("900 key control\n900 cancel\n");
  Watching e;
  e.other = &other;
  e.DoModal();
  EXPECT_TRUE(e.keys.back().second);
  Steps("900 key 0x41\n900 cancel\n");
  Watching f;
  f.other = &other;
  f.DoModal();
  const std::vector<std::pair<int, bool>> plain = {{0x41, false}};
  EXPECT_EQ(f.keys, plain);
}

// Escape answers an OK box but not a Yes/No box, which stays open for its
// next key.
TEST_F(UiTest, MessageBoxesAnswerByButton) {
  Steps("box click 7\nbox key escape\nbox key return\nbox key escape\n");
  EXPECT_EQ(ui::ShowMessageBox("終了しますか？\n", "終了確認", platform::MB_YESNO), platform::IDNO);
  EXPECT_EQ(ui::ShowMessageBox("a", "b", platform::MB_YESNO), platform::IDYES);
  EXPECT_EQ(ui::ShowMessageBox("a", "b", platform::MB_OK), platform::IDOK);
  ASSERT_EQ(log.Shown().size(), 3u);
  EXPECT_EQ(log.Shown()[0].caption, "終了確認");
  EXPECT_EQ(log.Shown()[0].texts[0], "終了しますか？");
}

// While a game dialog is up, the keyboard hook keeps Escape from the boxes
// shown over it: an OK box stays for its button, a Yes/No box (the save's
// overwrite question) likewise; the box's close still answers it.
TEST_F(UiTest, BoxesOverAGameDialogKeepEscape) {
  struct Asking : Bound {
    std::vector<int> answers;
    void OnCommand(int id) override {
      if (id == 1000) {
        answers.push_back(ui::ShowMessageBox("a", "b", platform::MB_OK));
        answers.push_back(ui::ShowMessageBox("a", "b", platform::MB_YESNO));
        answers.push_back(ui::ShowMessageBox("a", "b", platform::MB_OKCANCEL));
        return;
      }
      Bound::OnCommand(id);
    }
  } d;
  Steps("900 click 1000\nbox key escape\nbox click 1\nbox key escape\nbox click 6\nbox key escape\nbox cancel\n"
        "900 click 1001\n");
  EXPECT_EQ(d.DoModal(), 0);
  EXPECT_EQ(d.answers, (std::vector<int>{platform::IDOK, platform::IDYES, platform::IDCANCEL}));
  EXPECT_TRUE(testkit::UiScriptFailures().empty());
  EXPECT_TRUE(script->Empty());
}

TEST(UiInput, TextFromTheWindowSystemDropsWhatShiftJisCannotHold) {
  // UTF-8 in, Shift-JIS out; an emoji has no Shift-JIS form.
  EXPECT_EQ(ui::InputToSjis("a\xE3\x81\x82\xF0\x9F\x98\x80?b"), "aあ?b");
}

TEST_F(UiTest, DrawsTheDialogOverTheBackground) {
  Steps("900 cancel\n");
  Bound d;
  d.DoModal();
  const auto frame = d.Draw(BlackScreen());
  ASSERT_EQ(frame.width, 640);
  // Outside the dialog the background (black) stays; its face is light.
  EXPECT_EQ(frame.At(2, 2), 0xFF000000u);
  const testkit::DrawnBox box = testkit::DrawnBoxOver(frame, 0xFF000000u);
  ASSERT_TRUE(box.found);
  EXPECT_EQ(frame.At(box.left + 5, box.bottom - 4), 0xFFF0F0F0u);
}

}  // namespace
