// The demo writer's command line: --help prints the usage and writes
// nothing; any other option is refused by its name; without a folder it
// writes nothing (there is no default folder), and it writes only into the
// folder it is given.
#include <gtest/gtest.h>

#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;

namespace {

struct Ran {
  shelltest::ProcessResult result;
  std::string out, err;
};

// The writer run with `args` in the folder `cwd`, what it wrote to its
// standard output and error kept apart from that folder.
Ran RunIn(const fs::path& cwd, const fs::path& logs, const std::vector<std::string>& args) {
  std::vector<std::string> cmd = {"/bin/sh", "-c", "cd \"$1\" && out=$2 && err=$3 && shift 3 && exec \"$@\" >\"$out\" 2>\"$err\"",
                                  "sh", cwd.string(), (logs / "out").string(), (logs / "err").string(),
                                  MAKE_DEMO_PROJECT_PATH};
  cmd.insert(cmd.end(), args.begin(), args.end());
  Ran r;
  r.result = shelltest::RunProcess(cmd, {}, 60000);
  const auto out = testkit::ReadFile(logs / "out");
  const auto err = testkit::ReadFile(logs / "err");
  r.out.assign(out.begin(), out.end());
  r.err.assign(err.begin(), err.end());
  return r;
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
