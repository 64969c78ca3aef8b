// Folders of the game that cannot be read, and large ones: a folder the
// player cannot list is said to be so (a report line, a box in a file
// dialog), never shown as an empty one; a file dialog lists a folder of
// twenty thousand files at once.
//
// Tests run as root, whose capabilities read any folder: the player runs
// here without the two that override folder modes (setpriv), so that a
// folder without its modes cannot be listed, as for any user.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "project/system_data.h"
#include "tests/support/player_runs.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"
#include "ui/file_dialog.h"

namespace fs = std::filesystem;

namespace {

// The processor time this thread has used, in the program and in the system.
std::chrono::nanoseconds ThreadTime() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

const std::string kPlayer = MORVANE_PLAYER_PATH;

// Title rows: new game, continue, challenge, free play: free play shows the
// free list, or with file dialogs the stage dialog.
const char* const kToFreePlay = "60 DOWN\n61\n62 DOWN\n63\n64 DOWN\n65\n66 Z\n67\n";

// A run of the player without the capabilities that override folder modes
// (a user other than root has none to drop).
e2e::Run WithoutFolderOverride(e2e::Run run) {
  if (::geteuid() == 0)
    run.args.insert(run.args.begin(), {"setpriv", "--inh-caps=-all", "--bounding-set=-dac_override,-dac_read_search"});
  return run;
}

}  // namespace

// The stage folder that cannot be read: the free list says so in the
// report; the stage dialog, asked to enter a folder that cannot be read,
// shows a box saying so (and the player goes on; the dialog is cancelled).
TEST(HostileFolder, AFolderThatCannotBeReadIsToldNotShownEmpty) {
  testkit::ScratchDir dir;
  const fs::path list = dir / "free_list", dialog = dir / "stage_dialog";
  e2e::CopyDemo(list);
  fs::permissions(list / "data/levx", fs::perms::owner_write);
  e2e::CopyDemo(dialog);
  e2e::ChangeSystemData(dialog, [](SystemData& sys) { sys.m_bUseFileDialogs = 1; });
  fs::create_directories(dialog / "data/levx/locked");
  fs::permissions(dialog / "data/levx/locked", fs::perms::none);
  testkit::WriteText(dialog / "ui.txt", "1536 type 1152 locked\\\n1536 click 1\n1536 click 2\n");

  const auto listRun = WithoutFolderOverride(e2e::TracedRun(kPlayer, list, kToFreePlay, 150));
  const auto listed = shelltest::RunProcess(listRun.args, listRun.env, listRun.timeoutMs);
  // The message boxes of a headless run, written to its standard error.
  const auto dialogRun = WithoutFolderOverride(e2e::TracedRun(
      kPlayer, dialog, kToFreePlay, 150, {}, {"MORVANE_UI_SCRIPT=" + (dialog / "ui.txt").string(), "MORVANE_SHOW_BOXES=1"}));
  std::string boxes;
  const auto chosen = shelltest::RunProcessWithStderr(dialogRun.args, dialogRun.env, dialogRun.timeoutMs, &boxes);
  fs::permissions(list / "data/levx", fs::perms::owner_all);
  fs::permissions(dialog / "data/levx/locked", fs::perms::owner_all);

  {
    SCOPED_TRACE("free list");
    e2e::ExpectCleanRun(list, listed);
    EXPECT_TRUE(e2e::ReportHas(list, "(the folder cannot be listed)")) << "the free list showed the folder as empty";
  }
  {
    SCOPED_TRACE("stage dialog");
    e2e::ExpectCleanScriptedRun(dialog, chosen);
    const std::string told = reinterpret_cast<const char*>(u8"data\\levx\\locked\\\nこのフォルダを読み込めません。");
    EXPECT_NE(boxes.find(told), std::string::npos) << "the dialog entered the folder and showed it empty:\n" << boxes;
  }
}

// The stage dialog's listing of a folder of twenty thousand files: each
// entry's kind is taken from the folder's own handle, so the list is there
// well within half a second of the processor's time (a walk from the game
// folder for each entry took seconds of it). The time is the listing
// thread's own, in the program and the system alike: other work on a
// loaded machine does not count.
TEST(HostileFolder, AFileDialogListsTwentyThousandFilesAtOnce) {
  testkit::ScratchDir dir;
  // A game folder where players keep one: some folders down.
  const fs::path game = dir / "home/player/games/A Game";
  fs::create_directories(game / "data/levx/sub");
  platform::SetWorkRoot(game);
  for (int i = 0; i < 20000; ++i) {
    const fs::path file = game / "data/levx" / ("stage" + std::to_string(i) + ".levx_001");
    std::ofstream(file).put('x');
  }
  const auto start = ThreadTime();
  bool failed = true;
  const auto entries = ui::FileDialogEntries("data\\levx\\", "*.levx_*", &failed);
  const auto took = ThreadTime() - start;
  platform::SetWorkRoot(dir.Path());
  EXPECT_FALSE(failed);
  ASSERT_EQ(entries.size(), 20002u);  // "..\", "sub\", the files
  EXPECT_EQ(entries[0], "..\\");
  EXPECT_EQ(entries[1], "sub\\");
  EXPECT_EQ(entries[2], "stage0.levx_001");
  EXPECT_LT(took, std::chrono::milliseconds(500))
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
}
