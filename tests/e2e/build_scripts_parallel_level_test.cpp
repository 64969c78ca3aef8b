// The README's two commands, scripts/play.sh and scripts/test.sh, build with
// as many jobs as CMAKE_BUILD_PARALLEL_LEVEL says when it is set (cmake
// --build reads it when no -j is given), and with one job per processor
// otherwise. Each script runs from a copy of the scripts folder in a tree of
// its own, with stand-ins for cmake, ctest, the package check and the
// programs it would build, found first on PATH; the cmake stand-in writes
// down each command it gets and the variable it sees.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/player_runs.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;

namespace {

void WriteProgram(const fs::path& file, const std::string& body) {
  fs::create_directories(file.parent_path());
  testkit::WriteText(file, "#!/bin/sh\n" + body);
  fs::permissions(file, fs::perms::owner_all);
}

}  // namespace

TEST(BuildScripts, TheBuildTakesCmakesParallelLevelWhenItIsSet) {
  testkit::ScratchDir dir;
  struct Case {
    const char* script;
    const char* level;  // CMAKE_BUILD_PARALLEL_LEVEL, "" unset
  } cases[] = {{"play.sh", ""}, {"play.sh", "3"}, {"test.sh", ""}, {"test.sh", "3"}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.script) + (*c.level ? " with the level set" : " without the level"));
    const fs::path tree = dir / std::to_string(n++), bin = tree / "stand-ins", log = tree / "cmake.log";
    fs::create_directories(tree / "scripts");
    fs::copy_file(fs::path(MORVANE_SCRIPTS_DIR) / c.script, tree / "scripts" / c.script);
    WriteProgram(bin / "cmake", "echo \"level=${CMAKE_BUILD_PARALLEL_LEVEL:-unset} $*\" >> \"" + log.string() + "\"\n");
    WriteProgram(bin / "nproc", "echo 5\n");
    for (const char* quiet : {"ctest", "ninja", "pkg-config"}) WriteProgram(bin / quiet, "exit 0\n");
    WriteProgram(tree / "scripts/deps.sh", "exit 0\n");
    WriteProgram(tree / "build/tools/make_demo_project/make_demo_project", "exit 0\n");
    WriteProgram(tree / "build/morvane-player", "exit 0\n");
    std::vector<std::string> env = {"PATH=" + bin.string() + ":/usr/bin:/bin", "DISPLAY=", "WAYLAND_DISPLAY="};
    env.push_back(*c.level ? std::string("CMAKE_BUILD_PARALLEL_LEVEL=") + c.level : "CMAKE_BUILD_PARALLEL_LEVEL=");
    const shelltest::ProcessResult r =
        shelltest::RunProcess({"/bin/bash", (tree / "scripts" / c.script).string()}, env, 60000);
    ASSERT_TRUE(r.exited && r.exitCode == 0) << e2e::Describe(r);
    std::string build;
    for (const std::string& line : e2e::LinesOf(log))
      if (line.find(" --build ") != std::string::npos) build = line;
    ASSERT_FALSE(build.empty()) << "no build";
    if (*c.level) {
      EXPECT_EQ(build.find(" -j"), std::string::npos) << build;
      EXPECT_EQ(build.rfind("level=3 ", 0), 0u) << build;
    } else {
      EXPECT_NE(build.find(" -j "), std::string::npos) << build;
    }
  }
}
