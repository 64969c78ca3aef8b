// The player's command line: --help prints one line per option and ends
// with status 0 before anything else is done; an option that takes a value
// refuses a missing one (also when the next argument is another option)
// with status 2, and no game runs.
#include <gtest/gtest.h>

#include <sstream>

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
