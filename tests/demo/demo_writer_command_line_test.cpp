// The demo writer's command line: --help prints the usage and writes
// nothing; any other option is refused by its name; without a folder it
// writes nothing (there is no default folder), and it writes only into the
// folder it is given.
#include <gtest/gtest.h>

#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;

namespace {

using Ran = shelltest::RunOutput;

// The program run with `args` in the folder `cwd`, what it wrote to its
// standard output and error kept apart from that folder.
Ran RunIn(const fs::path& cwd, const fs::path& logs, const std::vector<std::string>& args) {
  return shelltest::RunInFolder(MAKE_DEMO_PROJECT_PATH, cwd, logs, args, {}, 60000);
}

}  // namespace

// --help prints the usage on standard output with status 0; the help
// asked for, a wrong option or no folder at all write nothing into the
// folder the writer runs in (nor into a folder named on the same line).
TEST(DemoWriter, HelpWrongOptionsAndNoFolderWriteNothing) {
  testkit::ScratchDir dir;
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* out;  // the start of standard output
    const char* err;  // a part of standard error
  };
  const Case cases[] = {
      {{"--help"}, 0, "usage: make_demo_project", ""},
      {{"-h"}, 2, "", "unknown option -h\n"},
      {{"demo", "--help"}, 0, "usage: make_demo_project", ""},
      {{"--force", "demo"}, 2, "", "unknown option --force\n"},
      {{"demo", "-x"}, 2, "", "unknown option -x\n"},
      {{}, 2, "", "usage: make_demo_project"},
      {{"demo", "other"}, 2, "", "one folder only"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    const fs::path cwd = dir / "cwd";
    fs::create_directories(cwd);
    const Ran r = RunIn(cwd, dir.Path(), c.args);
    EXPECT_TRUE(r.result.exited && r.result.exitCode == c.status) << "status " << r.result.exitCode << "\n" << r.err;
    EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << r.out;
    if (*c.out) EXPECT_EQ(r.err, "");
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(cwd)) << "something was written";
  }
}

// A folder is written when it is named, "--" letting a name start with a
// dash; the files land in that folder only.
TEST(DemoWriter, WritesIntoTheFolderNamedOnly) {
  testkit::ScratchDir dir;
  for (const std::vector<std::string>& args : {std::vector<std::string>{"demo"}, {"--", "-demo"}}) {
    const fs::path cwd = dir / ("cwd" + args.back());
    fs::create_directories(cwd);
    const Ran r = RunIn(cwd, dir.Path(), args);
    EXPECT_TRUE(r.result.exited && r.result.exitCode == 0) << r.err;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(cwd)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{args.back()});
    EXPECT_TRUE(fs::exists(cwd / args.back() / "data" / "System.dat"));
    EXPECT_TRUE(fs::exists(cwd / args.back() / "System.ini"));
  }
}
