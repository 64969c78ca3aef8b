// The game's dialogs run headless with UI scripts: the drawing-mode
// question, the ranking name entry, the file choice and the replay save.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "progress/replay.h"
#include "tests/support/dialog_log.h"
#include "tests/support/drawn_box.h"
#include "tests/support/frontend_kit.h"
#include "core/report.h"
#include "platform/fs.h"
#include "platform/fs_ops.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "shell/boot_records.h"
#include "shell/dialog_drawmode.h"
#include "shell/dialog_name_entry.h"
#include "shell/dialog_replay.h"
#include "shell/main_window.h"
#include "shell/shell_state.h"
#include "shell/system_ini.h"
#include "stagedata/stage_context.h"
#include "tests/support/testkit.h"
#include "ui/file_dialog.h"
#include "ui/ui_script.h"

namespace {

struct GameDialogs : ::testing::Test {
  testkit::ScratchDir dir;
  testkit::DialogLog log;
  std::shared_ptr<ui::UiScript> script = std::make_shared<ui::UiScript>();
  GameDialogs() {
    ui::SetUiScript(script);
    g_SystemSettings.english = 0;
    g_BootSettings = BootSettings();
    std::filesystem::create_directories(dir / "user_data/rcdx");
  }
  ~GameDialogs() override {
    ui::SetUiScript(nullptr);
    g_SystemSettings.english = 0;
    g_MainWindow.Detach();
  }
  void Steps(const std::string& text) {
    std::string error;
    // Scripts are UTF-8; the literals here are Shift-JIS.
    ASSERT_TRUE(script->Parse(platform::SjisToUtf8(text), &error)) << error;
  }
  void ExpectScriptDone() {
    const auto failures = testkit::UiScriptFailures();
    EXPECT_TRUE(failures.empty()) << (failures.empty() ? "" : failures[0]);
    EXPECT_TRUE(script->Empty());
  }
};

TEST_F(GameDialogs, NameEntryKeepsThreeCharacters) {
  std::string name = "aaa";
  Steps("102 type 1003 あいうえ\n102 click 1000\n");
  EXPECT_TRUE(EditRankingName(name));
  EXPECT_EQ(name, "\x82\xa0\x82\xa2\x82\xa4");  // "あいう" in CP932
  ExpectScriptDone();
}

TEST_F(GameDialogs, NameEntryThroughTheInputMethod) {
  std::string name = "aaa";
  Steps("102 compose かきくけ\n102 key return\n102 key return\n");
  EXPECT_TRUE(EditRankingName(name));
  EXPECT_EQ(name, "かきく");
  ExpectScriptDone();
}

TEST_F(GameDialogs, NameEntryCancelledKeepsTheOldName) {
  std::string name = "aaa";
  Steps("102 type 1003 xyz\n102 cancel\n");
  EXPECT_FALSE(EditRankingName(name));
  EXPECT_EQ(name, "aaa");
  ExpectScriptDone();
}

TEST_F(GameDialogs, NameEntryLabelByLanguage) {
  std::string name = "aaa";
  Steps("102 cancel\n102 cancel\n");
  EditRankingName(name);
  g_SystemSettings.english = 1;
  EditRankingName(name);
  const auto shown = log.Shown();
  ASSERT_EQ(shown.size(), 2u);
  auto has = [](const testkit::LoggedDialog& d, const std::string& t) {
    return std::find(d.texts.begin(), d.texts.end(), t) != d.texts.end();
  };
  EXPECT_TRUE(has(shown[0], "登録名(3文字まで)"));
  EXPECT_TRUE(has(shown[1], "     Name"));
  EXPECT_TRUE(has(shown[1], "aaa"));
}

TEST_F(GameDialogs, DrawingModeStoredAndNotAskedAgain) {
  Steps("103 click 1003\n103 click 1004\n103 click 1000\n");
  ASSERT_TRUE(AskDrawingMode());
  ExpectScriptDone();
  EXPECT_EQ(g_BootSettings.m_nDrawMode, 0);
  EXPECT_EQ(g_BootSettings.m_bDoNotAsk, 1);
  ASSERT_TRUE(std::filesystem::exists(dir / "user_data/Boot.dat"));

  // The next start reads the choice and asks nothing.
  g_BootSettings = BootSettings();
  log.Clear();
  ASSERT_TRUE(AskDrawingMode());
  EXPECT_TRUE(log.Shown().empty());
  EXPECT_EQ(g_BootSettings.m_nDrawMode, 0);
}

TEST_F(GameDialogs, DrawingModeCancelWritesNothing) {
  Steps("103 click 1004\n103 click 1001\n");
  EXPECT_FALSE(AskDrawingMode());
  EXPECT_FALSE(std::filesystem::exists(dir / "user_data/Boot.dat"));
  ExpectScriptDone();
}

TEST_F(GameDialogs, DrawingModeTexts) {
  Steps("103 cancel\n103 cancel\n");
  AskDrawingMode();
  g_SystemSettings.english = 1;
  AskDrawingMode();
  const auto shown = log.Shown();
  ASSERT_EQ(shown.size(), 2u);
  const std::vector<std::string> ja = {"描画モード", "Direct3D", "DirectDraw",
                                       "詳細な設定は環境設定ファイル「System.ini」で行って下さい。",
                                       "ゲーム開始", "ゲーム中止", "次回からこのダイアログを表示しない"};
  EXPECT_EQ(shown[0].texts, ja);
  const std::vector<std::string> en = {"Drawing mode", "Direct3D", "DirectDraw",
                                       "Configure the detail settings at \"System.ini\".", "Start", "Cancel",
                                       "Do not ask this dialog again"};
  EXPECT_EQ(shown[1].texts, en);
}

// Escape is a dialog box's cancel command (id 2). The three game dialogs
// have no such command and stay open for the step after it; the file
// dialog, shown from the hidden file-choice dialog, never gets the key, and
// its Cancel button ends it.
TEST_F(GameDialogs, EscapeEndsNoGameDialog) {
  Steps("103 key escape\n103 click 1003\n103 click 1000\n"
        "102 type 1003 xyz\n102 key escape\n102 click 1000\n"
        "105 key escape\n105 click 1011\n"
        "1536 key escape\n1536 click 2\n");
  EXPECT_TRUE(AskDrawingMode());
  EXPECT_EQ(g_BootSettings.m_nDrawMode, 0);
  std::string name = "aaa";
  EXPECT_TRUE(EditRankingName(name));
  EXPECT_EQ(name, "xyz");
  std::string path;
  EXPECT_EQ(RunReplaySaveDialog(0, "data\\levx\\stage1.levx_001", {}, path), platform::IDOK);
  EXPECT_NE(path.find("_stage1_CLEAR_.rcdx_992"), std::string::npos) << path;
  path = "before";
  EXPECT_EQ(RunFileSelectDialog(0, path), 0);
  EXPECT_EQ(path, "");
  ExpectScriptDone();
}

// The file dialog stands for the system's own: under the hidden file-choice
// dialog the keyboard hook keeps Escape from it, but for the input method
// composing, which takes the key (a swallowed Escape would leave the
// composition to eat the Tab and Return after it). The Cancel button,
// reached by Tab, still cancels; a save kept open by Escape saves under its
// proposed name.
TEST_F(GameDialogs, FileDialogsKeepEscapeButNotTheirCancel) {
  Steps("1536 key escape\n1536 compose あ\n1536 key escape\n1536 key tab\n1536 key tab\n1536 key return\n"
        "1537 key escape\n1537 key return\n");
  std::string path = "before";
  EXPECT_EQ(RunFileSelectDialog(0, path), 0);
  EXPECT_EQ(path, "");
  path = "user_data\\rcdx\\proposed.rcdx_992";
  EXPECT_EQ(RunFileSelectDialog(2, path), platform::IDOK);
  EXPECT_EQ(path, "user_data\\rcdx\\proposed.rcdx_992");
  ExpectScriptDone();
}

// A game folder with stage files in a sub-folder, a link to that folder and
// a link out of the game folder to a folder holding a stage file.
struct FolderFixture {
  std::filesystem::path outside;
  // A stage file in data\ whose path is longer than a path can be.
  const std::string longFolder = std::string(120, 'd'), longFile = std::string(130, 'n') + ".levx_001";
  explicit FolderFixture(const testkit::ScratchDir& dir) : outside(dir.Path().string() + "-outside") {
    testkit::WriteText(dir / "data/levx/a.levx_001", "x");
    testkit::WriteText(dir / "data/levx/notes.txt", "x");
    testkit::WriteText(dir / "data/levx/extra/Stage02.levx_001", "x");
    std::filesystem::create_directories(dir / "user_data/rcdx/sub");
    testkit::WriteText(outside / "secret.levx_001", "x");
    std::filesystem::create_directory_symlink("extra", dir / "data/levx/mirror");
    std::filesystem::create_directory_symlink(outside, dir / "data/levx/out");
    testkit::WriteText(dir / "data" / longFolder / longFile, "x");
  }
  ~FolderFixture() { std::filesystem::remove_all(outside); }
};

// The list: "..\" below the game folder, the folders (a link that stays in
// the game folder too, one that leads out never), then the matching files.
TEST_F(GameDialogs, FileDialogListsTheFoldersInTheGameFolder) {
  FolderFixture f(dir);
  const struct {
    const char* folder;
    std::vector<std::string> entries;
  } cases[] = {
      {"data\\levx\\", {"..\\", "extra\\", "mirror\\", "a.levx_001"}},
      {"data\\levx\\extra\\", {"..\\", "Stage02.levx_001"}},
      {"DATA\\LEVX\\MIRROR\\", {"..\\", "Stage02.levx_001"}},
      {"data\\levx\\missing\\", {"..\\"}},
      {"data\\levx\\out\\", {"..\\"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(ui::FileDialogEntries(c.folder, "*.levx_*"), c.entries);
  }
  // The game folder itself has no way up.
  const auto top = ui::FileDialogEntries("", "*.levx_*");
  ASSERT_FALSE(top.empty());
  EXPECT_NE(top.front(), "..\\");
  EXPECT_NE(std::find(top.begin(), top.end(), "data\\"), top.end());
}

// A name typed or a list entry chosen is taken from the folder shown: a
// folder is entered ("..\" goes up again), a file chosen. Above the game
// folder, or through a link leading out of it, nothing is taken: a box
// says so and the dialog stays.
TEST_F(GameDialogs, FileDialogTakesNamesFromTheFolderShown) {
  FolderFixture f(dir);
  const std::string toList = "1536 key tab\n1536 key tab\n1536 key tab\n";  // from the name box
  const struct {
    const char* what;
    std::string steps;
    std::string path;  // empty: cancelled
    std::size_t boxes;
  } cases[] = {
      {"typed with a folder part", "1536 type 1152 extra\\Stage02.levx_001\n1536 click 1\n",
       "data\\levx\\extra\\Stage02.levx_001", 0},
      {"folder entry, then file entry",
       toList + "1536 key down\n1536 key down\n1536 key return\n1536 key down\n1536 key down\n1536 key return\n",
       "data\\levx\\extra\\Stage02.levx_001", 0},
      {"the last entry by End", toList + "1536 key end\n1536 key return\n", "data\\levx\\a.levx_001", 0},
      {"folder by Home and Down, then file by Page Down, Page Up and Down",
       toList + "1536 key pagedown\n1536 key home\n1536 key down\n1536 key return\n"
                "1536 key pagedown\n1536 key pageup\n1536 key down\n1536 key return\n",
       "data\\levx\\extra\\Stage02.levx_001", 0},
      {"typed folder, then up by its entry",
       // From OK, Tab reaches Cancel, then the list.
       "1536 type 1152 extra\n1536 click 1\n1536 key tab\n1536 key tab\n"
       "1536 key down\n1536 key return\n1536 type 1152 a.levx_001\n1536 click 1\n",
       "data\\levx\\a.levx_001", 0},
      {"up to the game folder and down again", "1536 type 1152 ..\\..\\data\\levx\\a.levx_001\n1536 click 1\n",
       "data\\levx\\a.levx_001", 0},
      {"above the game folder", "1536 type 1152 ..\\..\\..\\a.levx_001\n1536 click 1\n1536 cancel\n", "", 1},
      {"through a link out", "1536 type 1152 out\\secret.levx_001\n1536 click 1\n1536 cancel\n", "", 1},
      {"longer than a path can be", "1536 type 1152 ..\\" + f.longFolder + "\\" + f.longFile + "\n1536 click 1\n1536 cancel\n", "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::Host().Clear();
    Steps(c.steps);
    std::string path;
    EXPECT_EQ(RunFileSelectDialog(0, path), c.path.empty() ? 0 : platform::IDOK);
    EXPECT_EQ(path, c.path);
    EXPECT_EQ(testkit::Host().Boxes().size(), c.boxes);
    ExpectScriptDone();
  }
  // A save entering a sub-folder keeps its proposed name for it.
  Steps("1537 type 1152 sub\n1537 click 1\n1537 click 1\n");
  std::string path = "user_data\\rcdx\\p.rcdx_992";
  EXPECT_EQ(RunFileSelectDialog(2, path), platform::IDOK);
  EXPECT_EQ(path, "user_data\\rcdx\\sub\\p.rcdx_992");
  ExpectScriptDone();
  // A name ending in a character whose second byte is a backslash is a
  // file name; its extension after that character is its own.
  Steps("1537 type 1152 ソ\n1537 click 1\n1537 type 1152 a.bソ\n1537 click 1\n");
  for (const char* want : {"user_data\\rcdx\\ソ.rcdx_992", "user_data\\rcdx\\a.bソ"}) {
    path = "user_data\\rcdx\\p.rcdx_992";
    EXPECT_EQ(RunFileSelectDialog(2, path), platform::IDOK);
    EXPECT_EQ(path, want);
  }
  ExpectScriptDone();
}

// The arrows move the drawing-mode choice round its radio group, choosing
// as they go; elsewhere (the focus on Start) they choose nothing.
TEST_F(GameDialogs, ArrowsMoveTheDrawingModeChoice) {
  const std::string toFirstRadio = "103 key tab\n103 key tab\n103 key tab\n";  // Start, Cancel, the box, Direct3D
  const struct {
    std::string keys;
    int mode;
  } cases[] = {
      {toFirstRadio + "103 key down\n", 0},
      {toFirstRadio + "103 key right\n103 key right\n", 1},  // round the group
      {toFirstRadio + "103 key up\n", 0},                    // round the other way
      {toFirstRadio + "103 key down\n103 key left\n", 1},
      {"103 key down\n103 key right\n", 1},  // the focus on Start
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    std::filesystem::remove(dir / "user_data/Boot.dat");
    g_BootSettings = BootSettings();
    Steps(c.keys + "103 key return\n");
    EXPECT_TRUE(AskDrawingMode());
    EXPECT_EQ(g_BootSettings.m_nDrawMode, c.mode);
    ExpectScriptDone();
  }
}

// Where a dialog shows and what it does with the pointer.
struct WatchedHost : ui::ModalHost {
  int warpX = -1, warpY = -1;
  bool Interactive() const override { return false; }
  bool NextEvent(ui::UiEvent&, int) override { return false; }
  platform::video::Frame Background() override {
    platform::video::Frame f;
    f.width = 640;
    f.height = 480;
    f.argb.assign(640 * 480, 0xFF000000u);
    return f;
  }
  void Present(const platform::video::Frame&) override {}
  void WarpPointer(int x, int y) override {
    warpX = x;
    warpY = y;
  }
};

// The name entry has a modal frame and no caption bar: 65 dialog units high
// in all, its pointer 20 pixels below its centre, which is on OK.
TEST_F(GameDialogs, NameEntryHasNoCaptionAndItsPointerRestsOnOk) {
  WatchedHost host;
  ui::SetModalHost(&host);
  std::string name = "aaa";
  NameEntryDialog d(&name, 0);
  Steps("102 cancel\n");
  d.DoModal();
  ui::SetModalHost(nullptr);
  const testkit::DrawnBox box = testkit::DrawnBoxOver(d.Draw(host.Background()), 0xFF000000u);
  ASSERT_TRUE(box.found);
  EXPECT_EQ(box.Height(), 97);
  EXPECT_EQ(box.Width(), d.Width());
  EXPECT_EQ(host.warpY, box.top + 97 / 2 + 20);
  ui::Item* ok = d.Find(1000);
  ASSERT_NE(ok, nullptr);
  EXPECT_TRUE(ok->rect.Contains(host.warpX, host.warpY))
      << "pointer (" << host.warpX << ", " << host.warpY << "), OK from " << ok->rect.top << " to " << ok->rect.bottom;
}

TEST_F(GameDialogs, FileSelectChoosesAStageAndAReplay) {
  testkit::WriteText(dir / "data/levx/one.levx_001", "x");
  testkit::WriteText(dir / "user_data/rcdx/r.rcdx_992", "x");
  Steps("1536 choose data\\levx\\one.levx_001\n"
        "1536 choose r.rcdx_992\n"
        "1536 choose missing.levx_001\n1536 cancel\n");
  std::string path;
  EXPECT_EQ(RunFileSelectDialog(0, path), platform::IDOK);
  EXPECT_EQ(path, "data\\levx\\one.levx_001");
  EXPECT_EQ(RunFileSelectDialog(1, path), platform::IDOK);
  EXPECT_EQ(path, "user_data\\rcdx\\r.rcdx_992");
  // A file that does not exist is refused with a box and the dialog stays.
  EXPECT_EQ(RunFileSelectDialog(0, path), 0);
  EXPECT_EQ(path, "");
  EXPECT_EQ(testkit::Host().Boxes().size(), 1u);
  ExpectScriptDone();
  const auto shown = log.Shown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].caption, "ステージファイルの読み込み");
  EXPECT_EQ(shown[0].texts[0], "data\\levx\\  StageFile ( *.levx_* )");
  EXPECT_EQ(shown[1].caption, "リプレイファイルの読み込み");
}

// A replay of kind 0 written with the front end's writer.
struct ReplayServices {
  ReplayRecord record;
  testkit::StubStagePart stage;
  ProgressData snapshot;
  DialogRequestServices services;
  ReplayServices() {
    record.m_nCleared = 1;
    services.saveReplay = [this](int, const std::string& path) {
      record.Rewind();
      return SaveReplayFile(path, record, stage, snapshot);
    };
    services.replayCleared = [this](int) { return record.m_nCleared; };
  }
};

TEST_F(GameDialogs, ReplaySaveWritesAReadOnlyReplayAndOverwriteFailsGracefully) {
  ReplayServices r;
  InstallDialogRequestHandlers(r.services);
  g_strStageFile = "data\\levx\\stage1.levx_001";
  Steps("105 click 1011\n");
  ASSERT_EQ(g_MainWindow.WndProc({1, UM_REPLAY_SAVE_DIALOG, 0, 0}), 0);
  EXPECT_EQ(g_bReplayDialogDone.load(), 1);
  ExpectScriptDone();
  const auto shown = log.Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "今回のプレイを保存");
  std::vector<std::string> saved = platform::ListFolder(dir / "user_data/rcdx", "*.rcdx_992").value_or(std::vector<std::string>{});
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_NE(saved[0].find("_stage1_CLEAR_.rcdx_992"), std::string::npos) << saved[0];
  EXPECT_TRUE(platform::IsReadOnly(dir / ("user_data/rcdx/" + saved[0])));
  EXPECT_NE(shown[0].texts[1].find(saved[0]), std::string::npos);

  // Saving over it from the save dialog: the overwrite question, then an
  // error box; play goes on.
  testkit::Host().Clear();
  testkit::Host().ScriptAnswer(platform::IDYES);
  Steps("1537 choose " + saved[0] + "\n");
  g_bReqDone = 0;
  g_MainWindow.WndProc({1, UM_SAVE_REPLAY, 0, 0});
  EXPECT_EQ(g_bReqDone.load(), 1);
  EXPECT_EQ(g_bReqResult.load(), 0);
  EXPECT_EQ(g_bQuit.load(), 0);
  const auto boxes = testkit::Host().Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].text.find("上書きしますか"), std::string::npos);
  EXPECT_NE(boxes[1].text.find("リプレイの保存に失敗しました。"), std::string::npos);
  ExpectScriptDone();
}

// The main window answers a stage end's name request with whether the name
// was confirmed: a confirmed name is registered, a cancelled one is not.
TEST_F(GameDialogs, NameRequestAnswersWhetherTheNameWasConfirmed) {
  ReplayServices r;
  std::string name = "aaa";
  r.services.rankingNameTarget = [&name] { return &name; };
  InstallDialogRequestHandlers(r.services);
  Steps("102 type 1003 bcd\n102 click 1000\n102 cancel\n");
  g_bRankingNameDone = 0;
  EXPECT_EQ(g_MainWindow.WndProc({1, UM_RANKING_NAME, 0, 0}), 1);
  EXPECT_EQ(g_bRankingNameDone.load(), 1);
  EXPECT_EQ(name, "bcd");
  g_bRankingNameDone = 0;
  EXPECT_EQ(g_MainWindow.WndProc({1, UM_RANKING_NAME, 0, 0}), 0);
  EXPECT_EQ(g_bRankingNameDone.load(), 1);
  EXPECT_EQ(name, "bcd");
  ExpectScriptDone();
}

TEST_F(GameDialogs, SaveDialogAddsTheExtensionAndCancelKeepsNothing) {
  ReplayServices r;
  InstallDialogRequestHandlers(r.services);
  g_strStageFile = "data\\levx\\stage1.levx_001";
  Steps("1537 choose mine\n105 cancel\n");
  g_MainWindow.WndProc({1, UM_SAVE_REPLAY, 1, 0});
  EXPECT_EQ(g_bReqResult.load(), 1);
  EXPECT_TRUE(std::filesystem::exists(dir / "user_data/rcdx/mine.rcdx_992"));
  g_MainWindow.WndProc({1, UM_REPLAY_SAVE_DIALOG, 1, 0});
  EXPECT_EQ(platform::ListFolder(dir / "user_data/rcdx", "*").value_or(std::vector<std::string>{}).size(), 1u);
  ExpectScriptDone();
  g_SystemSettings.english = 1;
  Steps("105 cancel\n");
  g_MainWindow.WndProc({1, UM_REPLAY_SAVE_DIALOG, 1, 0});
  const auto shown = log.Shown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[1].caption, "1つ前のプレイを保存");
  EXPECT_EQ(shown[2].caption, "Save the Previous Play");
  EXPECT_EQ(shown[2].texts[0], "Save the previous play?");
}

}  // namespace
