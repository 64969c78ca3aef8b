// A record file far larger than any the system writes is damaged: the
// player refuses it without reading it, and like every other damage the
// refusal is a report line naming the file and saying why. Each file is
// sparse, so its size costs no disk.
#include <gtest/gtest.h>

#include "platform/text.h"
#include "tests/support/folder_watch.h"
#include "tests/support/player_runs.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

// Above the record files' bound of 256 MiB.
constexpr std::uintmax_t kOversize = 300u << 20;

}  // namespace

TEST(DamagedFiles, ARecordFileLargerThanTheBoundIsRefusedWithALine) {
  struct Case {
    const char* file;     // under the game folder
    const char* shown;    // as the report names it
    int status;           // of the run
    std::string refusal;  // the start's last line, "" when it goes on
  };
  const Case cases[] = {
      // The user's options: the start goes on with the defaults.
      {"user_data/Option.dat", "user_data\\Option.dat", 0, ""},
      // The project's world map: the start is refused.
      {"data/WorldMap.dat", "data\\WorldMap.dat", 1, "start-up refused: data\\WorldMap.dat"},
  };
  testkit::ScratchDir dir;
  std::vector<e2e::Run> runs;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const fs::path root = dir / ("run" + std::to_string(i));
    e2e::CopyDemo(root);
    const fs::path file = root / cases[i].file;
    fs::create_directories(file.parent_path());
    e2e::ReplaceFile(file, {});
    fs::resize_file(file, kOversize);
    runs.push_back({{kPlayer, "-C", root.string(), "--headless", "--unpaced", "--frames", "30"},
                    {e2e::RuntimeEnv(root)}});
  }
  const auto results = e2e::RunAll(runs, 2);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.file);
    const fs::path root = dir / ("run" + std::to_string(i));
    ASSERT_TRUE(results[i].exited) << e2e::Describe(results[i]);
    EXPECT_EQ(results[i].exitCode, c.status);
    const auto report = e2e::ReportLinesOf(root);
    const std::string want =
        std::string(c.shown) + " の読み込みに失敗しました！ (damaged file: larger than 268435456 bytes)";
    std::vector<std::string> shown;
    int lines = 0;
    for (const auto& l : report) {
      if (l == want) ++lines;
      shown.push_back(platform::SjisToUtf8(l));
    }
    EXPECT_EQ(lines, 1) << testkit::Joined(shown);
    if (!c.refusal.empty()) {
      ASSERT_FALSE(report.empty());
      EXPECT_EQ(report.back(), c.refusal);
    } else {
      for (const auto& l : report) EXPECT_EQ(l.rfind("start-up refused:", 0), std::string::npos) << l;
    }
    EXPECT_EQ(fs::file_size(root / c.file), kOversize) << "the file was replaced";
  }
}
