// Window checks of a test program without a display: the check runs again
// in a child of the same test program on an X server of its own (Xvfb), as
// the whole-program window checks do, so that it runs wherever the tests
// run. The child has no leak check: the display libraries keep memory to the
// end of the process.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"

namespace gfxtest {

enum class DisplayRun {
  Here,      // a display is there: the caller runs the check itself
  InChild,   // the check ran in the child; its result is this test's
  NoServer,  // no X server could be started: the caller skips
};

inline DisplayRun RunWithOwnDisplay(const std::string& screen = "1920x1080x24") {
  if (std::getenv("DISPLAY")) return DisplayRun::Here;
  if (!shelltest::ProgramExists("Xvfb")) return DisplayRun::NoServer;
  shelltest::XvfbServer server(screen);
  if (!server.Ok()) return DisplayRun::NoServer;
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(info->test_suite_name()) + "." + info->name();
  testkit::ScratchDir dir;
  const std::filesystem::path report = dir / "child.json";
  const auto r = shelltest::RunProcess(
      {"/proc/self/exe", "--gtest_filter=" + name, "--gtest_output=json:" + report.string()},
      server.WindowEnv({"LSAN_OPTIONS=detect_leaks=0"}), 300000);
  std::stringstream text;
  text << std::ifstream(report).rdbuf();
  const std::string json = text.str();
  EXPECT_TRUE(r.exited && r.exitCode == 0) << name << " failed on its own X server (see its output above)";
  // The child ran the check to its end: neither skipped nor missing.
  EXPECT_NE(json.find("\"result\": \"COMPLETED\""), std::string::npos) << name << " did not run in the child";
  EXPECT_EQ(json.find("\"result\": \"SKIPPED\""), std::string::npos) << name << " was skipped in the child";
  std::printf("%s ran on an X server of its own (%s)\n", name.c_str(), server.DisplayEnv().c_str());
  return DisplayRun::InChild;
}

}  // namespace gfxtest
