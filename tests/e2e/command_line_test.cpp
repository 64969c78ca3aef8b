// The player's command line: --help prints one line per option and ends
// with status 0 before anything else is done; an option that takes a value
// refuses a missing one (also when the next argument is another option)
// with status 2, and no game runs; the keys file is read from the current
// folder, or refused.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sstream>

#include "tests/support/player_runs.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

using Ran = shelltest::RunOutput;

// The program run with `args` in the folder `cwd`, what it wrote to its
// standard output and error kept apart from that folder.
Ran RunIn(const fs::path& cwd, const fs::path& logs, const std::vector<std::string>& args) {
  return shelltest::RunInFolder(kPlayer, cwd, logs, args, {"XDG_RUNTIME_DIR=" + logs.string()}, 20000);
}

}  // namespace

// --help (also after other options) prints the usage on standard output:
// one line for each option the README names, and ends at once with status
// 0, writing nothing into the folder it runs in.
TEST(CommandLine, HelpPrintsOneLinePerOptionAndEnds) {
  testkit::ScratchDir dir;
  fs::create_directories(dir / "game");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"--headless", "--frames", "5", "--help"}}) {
    SCOPED_TRACE(args.back());
    const Ran r = RunIn(dir / "game", dir.Path(), args);
    EXPECT_TRUE(r.result.exited && r.result.exitCode == 0) << "status " << r.result.exitCode;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("usage: morvane-player", 0), 0u) << r.out;
    for (const char* option : {"-C DIR", "--headless", "--frames N", "--unpaced", "--keys FILE", "--dump-frame FILE",
                               "--state-hashes FILE", "--trace FILE", "--assume-active", "--help", "STAGEFILE"}) {
      int lines = 0;
      std::istringstream in(r.out);
      for (std::string line; std::getline(in, line);) lines += line.find("  " + std::string(option) + " ") == 0;
      EXPECT_EQ(lines, 1) << option << " has no line of its own";
    }
    EXPECT_TRUE(fs::is_empty(dir / "game")) << "a game ran";
  }
}

// An option that takes a value, given none, is refused by its name: at the
// end of the line, or followed by another option, which is never taken for
// its value. Status 2, no game run (no report in the folder).
TEST(CommandLine, AnOptionLackingItsValueIsRefused) {
  testkit::ScratchDir dir;
  fs::create_directories(dir / "game");
  // A folder named as the option that follows -C: it must not be taken for the game folder.
  fs::create_directories(dir / "game" / "--headless");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"-C"}, "-C needs a folder"},
      {{"-C", "--headless"}, "-C needs a folder"},
      {{"-C", "--headless", "--frames", "5"}, "-C needs a folder"},
      {{"--headless", "--frames", "--unpaced"}, "--frames needs a number"},
      {{"--headless", "--keys", "-C", "."}, "--keys needs a file"},
      {{"--headless", "--trace"}, "--trace needs a file"},
      {{"--headless", "--dump-frame", "--assume-active"}, "--dump-frame needs a file"},
      {{"--headless", "--state-hashes", "--help"}, "--state-hashes needs a file"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    const Ran r = RunIn(dir / "game", dir.Path(), c.args);
    EXPECT_TRUE(r.result.exited && r.result.exitCode == 2) << "status " << r.result.exitCode;
    EXPECT_NE(r.err.find(std::string("morvane-player: ") + c.message + "\n"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "game" / "Report_Game.txt")) << "a game ran";
    EXPECT_TRUE(fs::is_empty(dir / "game" / "--headless")) << "a game ran in the folder named --headless";
  }
}

// --keys names its file from the current folder, as every option that
// names a file does, also when the game folder is elsewhere: its keys are
// played (Escape on the title ends the game at once), not those of a file
// of the same name in the game folder. A keys file that is missing, is no
// regular file (a pipe, a device, a folder), has an empty name, or holds a
// line that is no frame with its keys, is refused by its name with the
// reason: status 2, and no game runs.
TEST(CommandLine, AKeysFileIsReadFromTheCurrentFolderOrRefused) {
  testkit::ScratchDir dir;
  const fs::path game = dir / "game", here = dir / "here";
  e2e::CopyDemo(game);
  fs::create_directories(here);
  testkit::WriteText(here / "keys.txt", "40 ESCAPE\n");
  testkit::WriteText(game / "keys.txt", "0\n");
  testkit::WriteText(here / "bad.txt", "0\n40 NOSUCHKEY\n");
  ASSERT_EQ(mkfifo((here / "pipe").c_str(), 0600), 0);
  fs::create_directories(here / "folder");
  struct Case {
    const char* keys;
    int status;
    const char* err;
  };
  const Case cases[] = {
      {"keys.txt", 0, ""},
      {"missing.txt", 2, "morvane-player: the keys missing.txt: no such file\n"},
      {"pipe", 2, "morvane-player: the keys pipe: is not a file\n"},
      {"/dev/null", 2, "morvane-player: the keys /dev/null: is not a file\n"},
      {"folder", 2, "morvane-player: the keys folder: is not a file\n"},
      {"", 2, "morvane-player: the keys : an empty name\n"},
      {"bad.txt", 2, "morvane-player: the keys bad.txt: line 2: unknown key NOSUCHKEY\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    std::error_code ec;
    fs::remove(game / "Report_Game.txt", ec);
    fs::remove(here / "hashes.txt", ec);
    const Ran r = RunIn(here, dir.Path(),
                        {"-C", game.string(), "--headless", "--unpaced", "--frames", "300", "--keys", c.keys,
                         "--state-hashes", "hashes.txt"});
    EXPECT_TRUE(r.result.exited && r.result.exitCode == c.status) << "status " << r.result.exitCode;
    EXPECT_EQ(r.err, c.err);
    if (c.status == 0) {
      // Ended by the Escape of frame 40, not after the 300 frames asked for.
      EXPECT_LE(e2e::LinesOf(here / "hashes.txt").size(), 60u);
    } else {
      EXPECT_FALSE(fs::exists(game / "Report_Game.txt")) << "a game ran";
    }
  }
}

// A game folder that cannot be reached says why: through a loop of links
// (more links than the system follows) the line tells the loop, not that
// there is no folder. Status 2, no game runs.
TEST(CommandLine, AGameFolderOutOfReachTellsWhy) {
  testkit::ScratchDir dir;
  e2e::CopyDemo(dir / "game");
  // A chain of 45 links to the game folder: more than the 40 the system follows.
  fs::path to = dir / "game";
  for (int i = 0; i < 45; ++i) {
    const fs::path link = dir / ("link" + std::to_string(i));
    fs::create_directory_symlink(to, link);
    to = link;
  }
  struct Case {
    fs::path folder;
    const char* told;
  } cases[] = {
      {to, ": Too many levels of symbolic links\n"},
      {dir / "nosuch", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder.filename().string());
    const Ran r = RunIn(dir.Path(), dir.Path(), {"-C", c.folder.string(), "--headless", "--frames", "5"});
    EXPECT_TRUE(r.result.exited && r.result.exitCode == 2) << "status " << r.result.exitCode;
    const std::string want = *c.told ? "morvane-player: the game folder " + c.folder.string() + c.told
                                     : "morvane-player: no game folder " + c.folder.string() + "\n";
    EXPECT_EQ(r.err, want);
    EXPECT_FALSE(fs::exists(dir / "game" / "Report_Game.txt")) << "a game ran";
  }
}
