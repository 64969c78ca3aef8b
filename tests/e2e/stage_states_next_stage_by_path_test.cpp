// A stage cleared to a next stage named by its path, through the whole
// program on a small story project written here (the trace's set-up lines):
// the path is taken relative to the game folder, with '\' or '/'; a path
// that leads out of the folder is found nowhere, and the chain ends there
// (back to the world map) without setting up any stage again.
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/player_runs.h"
#include "tests/support/room_project.h"
#include "tests/support/run_trace.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using namespace roomproject;

namespace {

// The game at dir/a/game. Half a second into its story stage Start-1, the
// hero clears it to the stage named by `path` (clear mode 2: by file name);
// the result screen leaves by itself. "data\levx\Other.levx_001" is a
// stage of its own; outside the game folder, in dir, lie the stages
// "x.levx_001" (what "..\..\x" names) and "Outside.levx_001".
fs::path WriteGame(const fs::path& dir, const std::string& path) {
  const fs::path root = dir / "a" / "game";
  WriteProject(root, {{1, "Start-1.levx"}});
  StageRecord start = QuietRoom(20, 5);
  start.m_nClearCaption = 0;
  start.m_nEndMode = 1;
  std::vector<std::int32_t> clear(11, 0);
  clear[0] = 2;
  HeroOf(start).m_vecFlows.push_back(Flow(kTrigAlways, {Cmd(kWait, {}, "", 5), Cmd(kStageClear, clear, path)}));
  SaveStage(root, start, "data\\levx\\Start-1.levx_001");
  SaveStage(root, QuietRoom(20, 3), "data\\levx\\Other.levx_001");
  SaveStage(dir, QuietRoom(20, 3), "x.levx_001");
  SaveStage(dir, QuietRoom(20, 3), "Outside.levx_001");
  return root;
}

// The world map's chip picture (WriteProject's flat picture, colour 60).
constexpr std::uint32_t kMapChip = 0x1EC33C;

}  // namespace

// The stage set up after Start-1, by the trace's set-up lines: the path is
// taken from the game folder, with '\' or '/', its extension or none. A
// path out of the folder (climbing out, absolute, with a drive letter)
// reaches none of the stages lying there: the chain ends on the world map
// and Start-1 is not set up again.
TEST(StageStates, AClearByPathFollowsThePathInsideTheGameFolderOnly) {
  struct Case {
    const char* name;
    std::function<std::string(const fs::path& dir)> path;
    const char* next;  // the stage set up after Start-1; null: none
  };
  const Case cases[] = {
      {"backslashes", [](const fs::path&) { return std::string("data\\levx\\Other.levx"); }, "Other.levx_001"},
      {"slashes", [](const fs::path&) { return std::string("data/levx/Other.levx"); }, "Other.levx_001"},
      {"without extension", [](const fs::path&) { return std::string("data\\levx\\Other"); }, "Other.levx_001"},
      {"climbing out", [](const fs::path&) { return std::string("..\\..\\x.levx"); }, nullptr},
      {"absolute", [](const fs::path& dir) { return (dir / "Outside.levx").string(); }, nullptr},
      {"drive letter", [](const fs::path&) { return std::string("C:\\data\\levx\\Other.levx"); }, nullptr},
  };
  std::vector<e2e::Row> rows;
  for (const Case& c : cases) {
    rows.push_back({c.name,
                    [&c](const fs::path& dir) {
                      const fs::path root = WriteGame(dir, c.path(dir));
                      return std::vector<e2e::Run>{
                          e2e::FrameDumpRun(root, 700, {}, e2e::NewGameIntoTheStage().Text())};
                    },
                    [&c](const fs::path& dir, const std::vector<shelltest::ProcessResult>& results) {
                      const fs::path root = dir / "a" / "game";
                      e2e::ExpectCleanRun(root, results[0]);
                      const auto setups = e2e::Setups(root);
                      ASSERT_FALSE(setups.empty());
                      EXPECT_NE(setups[0].find("Start-1.levx_001"), std::string::npos) << setups[0];
                      if (c.next) {
                        ASSERT_EQ(setups.size(), 2u) << setups.back();
                        EXPECT_NE(setups[1].find(std::string("data\\levx\\") + c.next), std::string::npos)
                            << setups[1];
                        return;
                      }
                      EXPECT_EQ(setups.size(), 1u) << "set up again: " << setups.back();
                      EXPECT_GT(e2e::PixelsOfColour(e2e::WholeFrameOf(root), kMapChip), 10000)
                          << "the world map does not show";
                    }});
  }
  testkit::ScratchDir dir;
  e2e::RunRows(dir.Path(), rows);
}
