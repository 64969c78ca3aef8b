// Whole-program runs of the demo with its file dialogs on: the stage file
// chosen for free play and the replay saved by F1. Escape leaves either
// dialog open (a UI script headless, a real key in a window under Xvfb),
// a stage in a sub-folder of the stage folder plays (typed with its folder,
// or reached through the folder's entry), and the replay's file choice in
// a sub-folder saves there.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "project/system_data.h"
#include "tests/support/player_runs.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

// Title rows: new game, continue, challenge, free play, ...: free play asks
// for the stage file.
const char* const kToFreePlay = "60 DOWN\n61\n62 DOWN\n63\n64 DOWN\n65\n66 Z\n67\n";
// F1 in a test play of stage 1 asks where to save its replay.
const char* const kF1 = "1\n120 F1\n121\n";
const char* const kTestPlayStage = "data/levx/Stage01.levx";
const char* const kSubStage = "data\\levx\\extra\\Stage02.levx_001";

// The demo with its file dialogs on, and F1 saving a replay.
void FileDialogDemo(const fs::path& root) {
  e2e::CopyDemo(root);
  e2e::ChangeSystemData(root, [](SystemData& sys) {
    sys.m_bUseFileDialogs = 1;
    sys.m_bReplayKeySave = 1;
  });
}

// ... whose stage 2 lies in a sub-folder of the stage folder only.
void StageInASubFolder(const fs::path& root) {
  FileDialogDemo(root);
  fs::create_directories(root / "data/levx/extra");
  fs::rename(root / "data/levx/Stage02.levx_001", root / "data/levx/extra/Stage02.levx_001");
}

// ... whose replay folder holds a sub-folder.
void ReplaySubFolder(const fs::path& root) {
  FileDialogDemo(root);
  fs::create_directories(root / "user_data/rcdx/sub");
}

// The replays saved in the sub-folder: one, and nothing beside the
// sub-folder in the replay folder.
void ExpectOneReplayInTheSubFolder(const fs::path& root) {
  EXPECT_EQ(e2e::FilesIn(root / "user_data/rcdx"), std::vector<std::string>{"sub"});
  const auto saved = e2e::FilesIn(root / "user_data/rcdx/sub");
  ASSERT_EQ(saved.size(), 1u) << "the play was not saved in the sub-folder";
  EXPECT_NE(saved[0].find("_Stage01"), std::string::npos) << saved[0];
  EXPECT_EQ(saved[0].substr(saved[0].size() - 9), ".rcdx_992") << saved[0];
}

struct HeadlessCase {
  const char* name;
  void (*prepare)(const fs::path&);
  const char* keys;
  int frames;
  std::vector<std::string> args;
  std::string script;
};

// From the name box, Tab reaches OK, Cancel, then the list; in a folder
// below the game folder the list starts with "..\", then the folders.
std::string ToTheFirstFolder(int dialog) {
  const std::string d = std::to_string(dialog);
  return d + " key tab\n" + d + " key tab\n" + d + " key tab\n" + d + " key down\n" + d + " key down\n";
}

}  // namespace

// Escape first in each file dialog, then the answer: the dialog stays open
// for it. A stage typed with its folder plays, so does one reached through
// the folder's entry and chosen from the list; the replay's file choice
// enters the sub-folder of the replay folder and saves there.
TEST(Dialogs, EscapeKeepsTheFileDialogsAndTheirFoldersAreTaken) {
  testkit::ScratchDir dir;
  const std::vector<HeadlessCase> cases = {
      {"typed", StageInASubFolder, kToFreePlay, 400, {},
       "1536 key escape\n1536 type 1152 extra\\Stage02.levx_001\n1536 click 1\n"},
      {"entered", StageInASubFolder, kToFreePlay, 400, {},
       "1536 key escape\n" + ToTheFirstFolder(1536) + "1536 key return\n1536 key down\n1536 key down\n1536 key return\n"},
      {"replay", ReplaySubFolder, kF1, 200, {kTestPlayStage},
       "1537 key escape\n" + ToTheFirstFolder(1537) + "1537 key return\n1537 key return\n"},
  };
  std::vector<e2e::Run> runs;
  for (const auto& c : cases) {
    const fs::path root = dir / c.name;
    c.prepare(root);
    testkit::WriteText(root / "ui.txt", c.script);
    runs.push_back(e2e::TracedRun(kPlayer, root, c.keys, c.frames, c.args,
                                  {"MORVANE_UI_SCRIPT=" + (root / "ui.txt").string(),
                                      "MORVANE_TEST_DIALOG_LOG=" + (root / "dialogs.txt").string()}));
  }
  const auto results = e2e::RunAll(runs, 3);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const fs::path root = dir / cases[i].name;
    e2e::ExpectCleanRun(root, results[i]);
    for (const auto& l : e2e::ReportLinesOf(root)) EXPECT_EQ(l.find("UI script"), std::string::npos) << l;
    if (cases[i].prepare == StageInASubFolder) {
      EXPECT_EQ(e2e::StagesSetUp(root / "trace.txt"), std::vector<std::string>{kSubStage});
    } else {
      ExpectOneReplayInTheSubFolder(root);
    }
  }
}

// The same with real keys in a window under Xvfb: Escape, then the stage's
// name typed with its folder and Enter; Escape, then the sub-folder of the
// replay folder entered from the list and Enter to save there.
TEST(Dialogs, XvfbEscapeKeepsTheFileDialogs) {
  if (!shelltest::ProgramExists("Xvfb") || !shelltest::ProgramExists("xdotool"))
    GTEST_SKIP() << "Xvfb or xdotool is not installed";
  struct WindowCase {
    const char* name;
    void (*prepare)(const fs::path&);
    const char* keys;
    int frames;
    const char* stage;  // a test play's stage, or none
    int dialog;
    const char* answer;  // xdotool lines after the Escape
  };
  const WindowCase cases[] = {
      {"stage", StageInASubFolder, kToFreePlay, 400, "", 1536,
       "xdotool type --delay 100 'extra\\Stage02.levx_001'\nsleep 0.5\nxdotool key Return\n"},
      {"replay", ReplaySubFolder, kF1, 200, kTestPlayStage, 1537,
       "xdotool key --delay 300 Tab Tab Tab Down Down Return\nsleep 0.5\nxdotool key Return\n"},
  };
  testkit::ScratchDir dir;
  shelltest::XvfbServer x("1920x1080x24");
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = dir / c.name;
    c.prepare(root);
    testkit::WriteText(root / "keys.txt", c.keys);
    // The dialog is on the screen once the dialog log names it; the player
    // then has 30 s to play its frames out.
    const std::string driver =
        "#!/bin/sh\n"
        "root=\"$2\"\n"
        "\"$1\" -C \"$root\" --assume-active --frames " + std::to_string(c.frames) +
        " --keys \"$root/keys.txt\" --trace \"$root/trace.txt\" " + c.stage + " &\n"
        "pid=$!\n"
        "xdotool search --sync --onlyvisible --pid $pid > /dev/null\n"
        "for i in $(seq 1 600); do cut -f1 \"$root/dialogs.txt\" 2>/dev/null | grep -qx " +
        std::to_string(c.dialog) + " && break; sleep 0.1; done\n"
        "sleep 0.5\n"
        "xdotool key Escape\n"
        "sleep 1\n" + c.answer +
        "for i in $(seq 1 300); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
        "kill -0 $pid 2>/dev/null && kill -9 $pid\n"
        "wait $pid\n";
    testkit::WriteText(root / "drive.sh", driver);
    fs::permissions(root / "drive.sh", fs::perms::owner_all);
    const auto r = shelltest::RunProcess(
        {(root / "drive.sh").string(), kPlayer, root.string()},
        x.WindowEnv({e2e::RuntimeEnv(root), "MORVANE_TEST_DIALOG_LOG=" + (root / "dialogs.txt").string(),
                     std::string("TSAN_OPTIONS=suppressions=") + MORVANE_TSAN_SUPP}),
        120000);
    ASSERT_TRUE(r.exited) << e2e::Describe(r);
    EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
    // The file dialog was the only dialog: Escape closed nothing else either.
    for (const auto& l : e2e::LinesOf(root / "dialogs.txt"))
      EXPECT_EQ(l.substr(0, l.find('\t')), std::to_string(c.dialog)) << l;
    if (c.dialog == 1536) {
      EXPECT_EQ(e2e::StagesSetUp(root / "trace.txt"), std::vector<std::string>{kSubStage});
    } else {
      ExpectOneReplayInTheSubFolder(root);
    }
  }
}
