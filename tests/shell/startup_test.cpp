// Start-up, the close path and the requests, on the headless host with the
// real UI loop and game thread.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "core/report.h"
#include "gfx/effects.h"
#include "gfx/gfx.h"
#include "gfx/surface.h"
#include "platform/key_state.h"
#include "project/user_options.h"
#include "shell/boot_records.h"
#include "shell/dialog_replay.h"
#include "input/input_device.h"
#include "shell/main_window.h"
#include "shell/scene_manager.h"
#include "shell/shell_state.h"
#include "shell/startup.h"
#include "shell/system_ini.h"
#include "shell/ui_loop.h"
#include "tests/support/shell_harness.h"
#include "tests/support/testkit.h"
#include "ui/dialog.h"
#include "ui/ui_script.h"

using namespace platform;
using shelltest::ShellRun;

namespace {

// Compares each collected report line whole, so a line that only contains the text does not count;
// TestPlayPathsAndStartStage searches inside lines instead.
bool HasLine(const std::string& line) {
  for (const auto& l : testkit::ReportLines()) {
    if (l == line) return true;
  }
  return false;
}

// Gathers the texts of the message boxes the headless host recorded, in the order shown, so a case
// can check the first box or count them.
std::vector<std::string> BoxTexts(ShellRun& run) {
  std::vector<std::string> out;
  for (const auto& b : run.Host().Boxes().Boxes()) out.push_back(b.text);
  return out;
}

// Runs the default mini project: a 32-bit window, with no box shown from start to close.
TEST(Startup, HeadlessRunClosesInOrder) {
  testkit::ScratchDir dir;
  shelltest::WriteMiniProject(dir.Path());
  ShellRun run;
  ASSERT_TRUE(run.Start());
  EXPECT_EQ(g_bWindowed.load(), 1);
  EXPECT_EQ(g_nColorBits.load(), 32);
  EXPECT_TRUE(HasLine("Mode : Window"));
  EXPECT_TRUE(HasLine("Bpp : 32"));
  // The limit is set before the game thread starts. The run must then end with code 0 within the
  // 5000 bound and must have run at least 20 frames.
  SetFrameLimit(20);
  run.StartGame();
  EXPECT_EQ(run.RunUntilQuit(5000), 0);
  EXPECT_GE(g_SceneManager.m_nFramesRun.load(), 20);
  // Window.dat is written on the close path, so finding it shows that the close went through the
  // save.
  EXPECT_TRUE(std::filesystem::exists(dir / "user_data/Window.dat"));
  EXPECT_TRUE(run.Host().Boxes().Boxes().empty());
}

// Bad inputs: each a report line and/or a box, and either defaults or the end.
TEST(Startup, BadInputs) {
  // depth is the screen's colour depth handed to ShellRun. expectBox is compared only with the
  // first box shown, and nullptr skips that check.
  struct Case {
    const char* name;
    std::string ini;
    bool writeSystemDat;
    int depth;
    bool expectStart;
    const char* expectBox;  // nullptr: no box
  };
  // Each case runs with a 32-bit screen. The last three differ only in Bpp and WindowMode, so each
  // mode error comes from System.ini alone.
  const Case cases[] = {
      {"System.ini without Exit", "WindowMode=1\nDirect3D=0\n", true, 32, false, "System.ini の読み込みに失敗しました！"},
      {"no System.ini", "", true, 32, false, "System.ini の読み込みに失敗しました！"},
      {"missing System.dat", shelltest::WindowIni, false, 32, false, "data\\System.dat の読み込みに失敗…"},
      {"window mode with another depth", "Direct3D=0\nWindowMode=1\nBpp=16\nExit\n", true, 32, false,
       "画面モードが不正です！\nウインドウモードではSystem.iniの設定と画面の色の設定を合わせて下さい！"},
      {"8 bits in a window", "Direct3D=0\nWindowMode=1\nBpp=8\nExit\n", true, 32, false,
       "画面モードが不正です！\nSystem.iniと画面の設定を見直して下さい！"},
      {"a depth of 12", "Direct3D=1\nWindowMode=0\nBpp=12\nExit\n", true, 32, false,
       "画面モードが不正です！\nSystem.iniと画面の設定を見直して下さい！"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::ScratchDir dir;
    shelltest::WriteMiniProject(dir.Path(), c.ini);
    // Removing the file after the mini project wrote it leaves every other file in place, so only
    // the missing System.dat can fail.
    if (!c.writeSystemDat) std::filesystem::remove(dir / "data/System.dat");
    // Runs a 1920x1080 screen at the case's depth.
    ShellRun run(1920, 1080, c.depth);
    bool started = run.Start();
    auto boxes = BoxTexts(run);
    // Only the first box is compared; more may follow it.
    if (c.expectBox) {
      ASSERT_FALSE(boxes.empty());
      EXPECT_EQ(boxes.front(), c.expectBox);
    }
    // For these two names expectStart is not consulted. The failed read shows a box and writes a
    // report line, yet the run is checked to start on the defaults.
    if (std::string(c.name) == "System.ini without Exit" || std::string(c.name) == "no System.ini") {
      // The defaults hold: full screen (WindowMode 0) with Direct3D decided by Boot.dat.
      EXPECT_TRUE(started);
      EXPECT_TRUE(HasLine("System.ini の読み込みに失敗しました！"));
      EXPECT_EQ(g_SystemSettings.windowMode, 0);
      EXPECT_EQ(g_SystemSettings.direct3D, 1);
    } else {
      // The remaining cases all expect start-up to end.
      EXPECT_EQ(started, c.expectStart);
    }
  }
}

// Full screen at 8 bits: start-up loads the blend table and the palette
// variant of the options' colour. A table missing for that colour is
// reported, and the game starts with the plain palette and colour 0's table.
// Colour 0's own table is part of the project: without it start-up ends with
// a box naming it. A padded table gives its first 65,536 bytes.
TEST(Startup, EightBitsReadTheColourOptionsBlendTable) {
  // kPresent writes a table for the colour, kMissing leaves it absent, and kPadded makes hbt00.dat
  // longer than 65,536 bytes.
  enum Table { kPresent, kMissing, kPadded };
  struct Case {
    const char* name;
    int colour;
    Table table;
  } cases[] = {{"colour 3", 3, kPresent},
               {"colour 3 without its table", 3, kMissing},
               {"colour 0 without its table", 0, kMissing},
               {"colour 0 with a padded table", 0, kPadded}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::ScratchDir dir;
    // Full screen at 8 bits, with Direct3D off.
    shelltest::WriteMiniProject(dir.Path(), "Direct3D=0\nWindowMode=0\nBpp=8\nExit\n");
    // The project's own colour-0 table is read before any change, as the reference for the
    // fallback cases. 65,536 bytes is 256 x 256 entries.
    const auto plainTable = testkit::ReadFile(dir / "bmp/hbt/hbt00.dat");
    ASSERT_EQ(plainTable.size(), 65536u);
    std::vector<std::uint8_t> table(65536);
    // The pattern wraps modulo 256: entry 0 is 5, entry 1 is 18, and entry 20 is 265, which wraps
    // to 9. The loaded table is later compared with it byte for byte.
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint8_t>(i * 13 + 5);
    // When colour 3 has no table nothing is written, so hbt03.dat is absent and start-up must fall
    // back.
    if (c.colour != 0 && c.table == kPresent) testkit::WriteFile(dir / "bmp/hbt/hbt03.dat", table);
    if (c.colour == 0 && c.table == kMissing) std::filesystem::remove(dir / "bmp/hbt/hbt00.dat");
    if (c.table == kPadded) {
      auto padded = plainTable;
      // 100 bytes of 0xEE follow the plain table. The expected result equals the plain table, so
      // only the first 65,536 bytes are read.
      padded.resize(65536 + 100, 0xEE);
      testkit::WriteFile(dir / "bmp/hbt/hbt00.dat", padded);
    }
    {
      // The options are saved before Start because start-up reads the colour from them. The folder
      // is created first because Save writes into it.
      std::filesystem::create_directories(dir / "user_data");
      UserOptions options;
      options.m_nColour = c.colour;
      ASSERT_TRUE(options.Save(kOptionPath));
    }
    ShellRun run;
    // With colour 0's own table gone, start-up fails with exactly one box, and continue skips the
    // palette checks.
    if (c.colour == 0 && c.table == kMissing) {
      EXPECT_FALSE(run.Start());
      const auto boxes = BoxTexts(run);
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0], "bmp\\hbt\\hbt00.dat の読み込みに失敗！");
      continue;
    }
    ASSERT_TRUE(run.Start());
    EXPECT_TRUE(BoxTexts(run).empty());
    Palette256 plain{};
    // The palette is loaded on its own here, as the reference for the colour variant.
    ASSERT_TRUE(DDLoadPaletteFromFile(plain, "bmp\\plt\\Palette.bmp"));
    // Entries 16 and 64 must differ, or the turn checked below could not be told from the plain
    // palette. With a turn of 48, BasePalette[16] must equal plain[64].
    ASSERT_NE(plain[16].r * 65536 + plain[16].g * 256 + plain[16].b, plain[64].r * 65536 + plain[64].g * 256 + plain[64].b);
    // Copies the global table into a vector so it can be compared with the expected bytes.
    const std::vector<std::uint8_t> loaded(BlendTable.begin(), BlendTable.end());
    if (c.table == kPresent) {
      EXPECT_EQ(loaded, table);
      // Entries 16 to 207 turned by 3 x 16 places.
      for (int i = 0; i < 192; ++i) {
        // Examples: i = 0 wants plain[64]; i = 144 gives (144+48)%192 = 0, so it wants plain[16];
        // i = 150 gives 6, so it wants plain[22]. Entries below 16 and from 208 up are not
        // checked.
        const auto& want = plain[std::size_t(16 + (i + 48) % 192)];
        const auto& got = BasePalette[std::size_t(16 + i)];
        EXPECT_TRUE(got.r == want.r && got.g == want.g && got.b == want.b) << i;
      }
      // A table that is present must leave no fallback line in the report.
      EXPECT_FALSE(HasLine("bmp\\hbt\\hbt03.dat の読み込みに失敗！ 色はカラー0で始めます"));
    } else {
      if (c.table == kMissing) {
        EXPECT_TRUE(HasLine("bmp\\hbt\\hbt03.dat の読み込みに失敗！ 色はカラー0で始めます"));
      }
      // Both the missing colour-3 table and the padded table end with the plain table loaded.
      EXPECT_EQ(loaded, plainTable);
      // Only the red and green parts are compared here.
      for (int i = 0; i < 256; ++i) {
        EXPECT_TRUE(BasePalette[std::size_t(i)].r == plain[std::size_t(i)].r &&
                    BasePalette[std::size_t(i)].g == plain[std::size_t(i)].g)
            << i;
      }
    }
  }
}

// Runs one case per saved placement, each against the work area set below.
TEST(Startup, WindowPlacementIsKeptOnScreen) {
  struct Case {
    const char* name;
    int x, y, w, h;
    int mode;
    // expectClient is left, top, right, bottom. Mode 1 uses whole zooms of 640x480: zoom 2 is
    // 1280x960 and fits in 1040, while zoom 3 is 1440 high and does not. So the largest zoom is
    // centred at ((1920-1280)/2, (1040-960)/2) = (320, 40).
    Rect expectClient;
  };
  // Screen 1920x1080, work area 0,0-1920,1040: the largest zoom is 2.
  const Case cases[] = {
      {"x far off the screen", 5000, 100, 640, 480, 1, {1280, 100, 1920, 580}},
      {"negative corner", -300, -50, 640, 480, 1, {0, 0, 640, 480}},
      {"size 0x0 zooms to the largest and centres", 10, 10, 0, 0, 1, {320, 40, 1600, 1000}},
      {"1000x750 is no whole zoom", 10, 10, 1000, 750, 1, {320, 40, 1600, 1000}},
      {"a zoom that does not fit", 0, 0, 1920, 1440, 1, {320, 40, 1600, 1000}},
      {"zoom 2 at its place", 100, 20, 1280, 960, 1, {100, 20, 1380, 980}},
      {"1280x480: each side its own multiple", 100, 20, 1280, 480, 1, {100, 20, 1380, 500}},
      {"640x960: each side its own multiple", 100, 20, 640, 960, 1, {100, 20, 740, 980}},
      {"1920x480 fits across", 0, 0, 1920, 480, 1, {0, 0, 1920, 480}},
      {"640x1440 does not fit down", 0, 0, 640, 1440, 1, {320, 40, 1600, 1000}},
      {"free size larger than the screen", 0, 0, 5000, 5000, 2, {0, 0, 1920, 1040}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::ScratchDir dir;
    shelltest::WriteMiniProject(dir.Path(),
                                "Direct3D=0\nWindowMode=" + std::to_string(c.mode) + "\nExit\n");
    // The placement is saved before Start because start-up reads it from WindowPlacementPath.
    WindowPlacement p;
    p.m_nX = c.x;
    p.m_nY = c.y;
    p.m_nWidth = c.w;
    p.m_nHeight = c.h;
    std::filesystem::create_directories(dir / "user_data");
    ASSERT_TRUE(p.Save(WindowPlacementPath));
    ShellRun run;
    // The work area must be set before Start so placement is clamped to 1040 high. The "x far off"
    // case is pulled back until its right edge sits at 1920, giving a left of 1280.
    run.Host().SetWorkArea({0, 0, 1920, 1040});
    ASSERT_TRUE(run.Start());
    EXPECT_EQ(run.Host().ClientRect(), c.expectClient);
  }
}

// Starts a test play with a command line and checks which scene it leads to.
TEST(Startup, TestPlayPathsAndStartStage) {
  struct Case {
    const char* name;
    std::string cmdLine;
    bool stageExists;
    int expectScene;
    bool expectReport;
  };
  // An unknown path, including one of 1,000 bytes, falls back to the title with a report line. An
  // empty command line falls back to the title silently.
  const Case cases[] = {
      {"a stage that exists", "data\\levx\\s1.levx", true, SceneStage, false},
      {"a stage that does not exist", "data\\levx\\none.levx", false, SceneTitle, true},
      {"a 1,000-byte path", std::string(1000, 'a') + ".levx", false, SceneTitle, true},
      {"an empty command line", "", false, SceneTitle, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::ScratchDir dir;
    shelltest::WriteMiniProject(dir.Path());
    // The stage file carries the suffix _992, and the expected start path keeps that suffix even
    // though the command line does not.
    if (c.stageExists) shelltest::WriteStage(dir.Path(), "data\\levx\\s1.levx_992");
    ShellRun run;
    // Start(true, ...) is the test-play start; NotAskedWhereItDoesNotApply passes its testPlay
    // flag in the same place.
    ASSERT_TRUE(run.Start(true, c.cmdLine));
    EXPECT_EQ(g_SceneManager.m_nScene.load(), c.expectScene);
    // g_bStartStage is 1 only when the stage scene was chosen.
    EXPECT_EQ(g_bStartStage.load(), c.expectScene == SceneStage ? 1 : 0);
    if (c.expectScene == SceneStage) {
      EXPECT_EQ(StartStagePath(), "data\\levx\\s1.levx_992");
      EXPECT_EQ(g_SceneManager.m_nPlayKind, 2);
      EXPECT_EQ(g_SceneManager.m_nPlayMode, 3);
    }
    bool reported = false;
    for (const auto& l : testkit::ReportLines()) {
      // This searches inside each line, so a failure report naming any file counts.
      if (l.find("の読み込みに失敗しました！") != std::string::npos) reported = true;
    }
    EXPECT_EQ(reported, c.expectReport);
  }
}

// Escape asks; No keeps the window; Yes saves Window.dat and ends within a second.
TEST(CloseConfirmation, EscapeAsksNoKeepsYesEnds) {
  // The close question needs a scene where it applies; the world map is set before the game thread
  // starts.
  testkit::ScratchDir dir;
  shelltest::WriteMiniProject(dir.Path());
  ShellRun run;
  ASSERT_TRUE(run.Start());
  g_SceneManager.m_nScene = SceneWorldMap;
  run.StartGame();
  // Scripted answers are used in order: the first question gets No and the second gets Yes.
  run.Host().Boxes().ScriptAnswer(IDNO);
  run.Host().Boxes().ScriptAnswer(IDYES);
  int turn = 0;
  std::chrono::steady_clock::time_point yesAt{};
  int code = run.RunUntilQuit(5000, [&] {
    ++turn;
    // The first Escape is answered No.
    if (turn == 50) PostMainWindowMessage(WM_KEYDOWN, VK_ESCAPE);
    // By turn 100 the No answer has kept the game running and nothing has been saved yet. The
    // second Escape is answered Yes, and timing starts from it.
    if (turn == 100) {
      EXPECT_EQ(g_MainWindow.m_nCloseQuestions.load(), 1);
      EXPECT_FALSE(std::filesystem::exists(dir / "user_data/Window.dat"));
      PostMainWindowMessage(WM_KEYDOWN, VK_ESCAPE);
      yesAt = std::chrono::steady_clock::now();
    }
  });
  // Measures the time from the second Escape to the end of RunUntilQuit.
  auto took = std::chrono::steady_clock::now() - yesAt;
  EXPECT_EQ(code, 0);
  EXPECT_LT(took, std::chrono::seconds(1));
  EXPECT_EQ(g_MainWindow.m_nCloseQuestions.load(), 2);
  auto boxes = run.Host().Boxes().Boxes();
  // Exactly two boxes are expected: one question per Escape, and nothing else.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "終了しますか？\n");
  EXPECT_EQ(boxes[0].caption, "終了確認");
  EXPECT_TRUE(std::filesystem::exists(dir / "user_data/Window.dat"));
}

// A modal dialog over the game disables the game's window: Escape and the
// zoom click do nothing while it runs, and work again once it has ended.
TEST(CloseConfirmation, ModalDialogDisablesTheGameWindowUntilItEnds) {
  testkit::ScratchDir dir;
  shelltest::WriteMiniProject(dir.Path());
  ShellRun run;
  ASSERT_TRUE(run.Start());
  g_SceneManager.m_nScene = SceneWorldMap;
  // Takes only a posted WM_CLOSE off the queue and leaves other messages queued. Each call uses up
  // the message it finds.
  auto closePosted = [&] {
    Message m;
    return run.Host().Queue().TakePostedIf(m, [](const Message& x) { return x.message == WM_CLOSE; });
  };
  // The probes run inside OnInitDialog, while the modal dialog is up.
  struct Probe : ui::Dialog {
    std::function<bool()> closePosted;
    bool closed = false;
    int zoomBefore = 0, zoomAfter = 0;
    Probe() : ui::Dialog(ReplaySaveTemplate()) {}
    void OnInitDialog() override {
      zoomBefore = g_MainWindow.CurrentZoom();
      // WndProc is called directly rather than through the queue, so any WM_CLOSE it would post is
      // already queued when closePosted looks.
      g_MainWindow.WndProc({WindowHost::MainWindowHandle, WM_KEYDOWN, VK_ESCAPE, 0});
      // The right button is the zoom click; the zoom read before and after shows whether it acted.
      g_MainWindow.WndProc({WindowHost::MainWindowHandle, WM_RBUTTONDOWN, 0, 0});
      closed = closePosted();
      zoomAfter = g_MainWindow.CurrentZoom();
    }
  };
  // The UI script ends the dialog so DoModal returns. It is installed just before DoModal and
  // cleared just after, so no later dialog is driven by it.
  auto script = std::make_shared<ui::UiScript>();
  std::string error;
  ASSERT_TRUE(script->Parse("105 click 1001\n", &error)) << error;
  ui::SetUiScript(script);
  Probe probe;
  probe.closePosted = closePosted;
  EXPECT_EQ(probe.DoModal(), 0);
  ui::SetUiScript(nullptr);
  EXPECT_FALSE(probe.closed);
  EXPECT_EQ(probe.zoomAfter, probe.zoomBefore);
  // Enabled again: Escape asks to close.
  g_MainWindow.WndProc({WindowHost::MainWindowHandle, WM_KEYDOWN, VK_ESCAPE, 0});
  // With the dialog gone, Escape turns into a posted WM_CLOSE again.
  EXPECT_TRUE(closePosted());
}

// Sends WM_CLOSE where the question does not apply, and checks that no question is asked and when
// Window.dat is saved.
TEST(CloseConfirmation, NotAskedWhereItDoesNotApply) {
  struct Case {
    const char* name;
    int scene;
    bool testPlay;
    bool quitting;
    bool minimised;
  };
  const Case cases[] = {
      {"on the title", SceneTitle, false, false, false},
      {"in a test play", SceneWorldMap, true, false, false},
      {"while already quitting", SceneWorldMap, false, true, false},
      {"minimised: no question asked on the title, Window.dat untouched", SceneTitle, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::ScratchDir dir;
    shelltest::WriteMiniProject(dir.Path());
    ShellRun run;
    // The first argument is the test-play flag, here with an empty command line.
    ASSERT_TRUE(run.Start(c.testPlay, ""));
    g_SceneManager.m_nScene = c.scene;
    // The scene, the quitting flag and the minimised state are all set before the game thread
    // starts.
    g_bQuitting = c.quitting ? 1 : 0;
    run.Host().SetMinimised(c.minimised);
    run.StartGame();
    int turn = 0;
    int code = run.RunUntilQuit(3000, [&] {
      // WM_CLOSE is posted directly at turn 20, without any Escape key.
      if (++turn == 20) PostMainWindowMessage(WM_CLOSE);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(g_MainWindow.m_nCloseQuestions.load(), 0);
    // Window.dat is saved only when the window is neither minimised nor already quitting; the
    // title and test-play cases still save it.
    EXPECT_EQ(std::filesystem::exists(dir / "user_data/Window.dat"), !c.minimised && !c.quitting);
  }
}

// Three flags raised together are served one per idle turn, in order, and
// none while inactive.
TEST(Requests, ServedOnePerIdleTurnInOrder) {
  testkit::ScratchDir dir;
  shelltest::WriteMiniProject(dir.Path());
  ShellRun run;
  ASSERT_TRUE(run.Start());
  std::vector<std::uint32_t> served;
  for (std::uint32_t m : {UM_OPEN_STAGE, UM_OPEN_REPLAY, UM_SAVE_REPLAY}) {
    // Each handler records the message it serves and returns 1, which the test expects to see as
    // g_bReqResult.
    g_MainWindow.SetHandler(m, [&served](const Message& msg) {
      served.push_back(msg.message);
      return std::intptr_t{1};
    });
  }
  // The app starts inactive, so no request can be served until it is activated.
  g_bAppActive = 0;
  int turn = 0;
  int servedWhileInactive = -1;
  int code = run.RunUntilQuit(3000, [&] {
    ++turn;
    if (turn == 5) {
      // The activation of Show has been served: go inactive and raise three requests.
      g_bAppActive = 0;
      // The flags are raised in the reverse of the expected order, so the served order comes from
      // the shell and not from the order of raising.
      g_nReqSaveReplayKind = 1;
      g_bReqSaveReplay = 1;
      g_bReqOpenReplay = 1;
      g_bReqOpenStage = 1;
    }
    if (turn == 30) {
      // Counts what was served during turns 5 to 29, while the app was inactive; 0 is expected.
      servedWhileInactive = static_cast<int>(served.size());
      // WM_ACTIVATEAPP with wParam 1 activates the app, leaving 30 turns before the close for
      // three requests at one per turn.
      run.Host().Queue().Post({WindowHost::MainWindowHandle, WM_ACTIVATEAPP, 1, 0});
    }
    if (turn == 60) PostMainWindowMessage(WM_CLOSE);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(servedWhileInactive, 0);
  EXPECT_EQ(served, (std::vector<std::uint32_t>{UM_OPEN_STAGE, UM_OPEN_REPLAY, UM_SAVE_REPLAY}));
  // The last request served leaves the done flag set and the handler's 1 as the result.
  EXPECT_EQ(g_bReqDone.load(), 1);
  EXPECT_EQ(g_bReqResult.load(), 1);
}

TEST(Requests, GameThreadWaitsForItsRequest) {
  testkit::ScratchDir dir;
  shelltest::WriteMiniProject(dir.Path());
  ShellRun run;
  ASSERT_TRUE(run.Start());
  // No dialog yet: the request ends as cancelled.
  std::atomic<int> result{-1};
  // Runs on a thread of its own because the call blocks until the UI thread serves the flag. The
  // result starts at -1 so the loop can see when it returns.
  std::thread requester([&] { result = RequestAndWait(g_bReqOpenStage); });
  int turn = 0;
  run.RunUntilQuit(3000, [&] {
    // The app is activated on the first turn because requests are not served while it is inactive.
    if (++turn == 1) g_bAppActive = 1;
    // Closes only once the request has returned and more than five turns have passed.
    if (result.load() != -1 && turn > 5) PostMainWindowMessage(WM_CLOSE);
  });
  requester.join();
  EXPECT_EQ(result.load(), 0);
}

}  // namespace

namespace {

// Sound requests reach the audio on the UI thread: a sound number outside
// the table is a bad checked access (reported, the program closes).
TEST(Requests, SoundNumberOutsideTheTable) {
  testkit::ScratchDir dir;
  shelltest::WriteMiniProject(dir.Path());
  ShellRun run;
  ASSERT_TRUE(run.Start());
  EXPECT_TRUE(HasLine("DSInit Err"));  // no sound device in tests
  // The message is sent, not posted, so g_bQuit can be read right after it. Sound 0 lies inside
  // the table.
  SendMainWindowMessage(UM_PLAY_SE, 0);
  EXPECT_EQ(g_bQuit.load(), 0);
  // 9999 lies outside the table: the quit flag is raised and a line starting "err V[9999]" is
  // reported.
  SendMainWindowMessage(UM_PLAY_SE, 9999);
  EXPECT_EQ(g_bQuit.load(), 1);
  bool reported = false;
  // rfind with position 0 checks only whether the line starts with the text.
  for (const auto& l : testkit::ReportLines()) reported = reported || l.rfind("err V[9999]", 0) == 0;
  EXPECT_TRUE(reported);
  SendMainWindowMessage(UM_PLAY_BGM, 0);  // scene music 0: stops, nothing to play
}

}  // namespace
