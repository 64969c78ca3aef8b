// A game folder is someone else's download. Each case below is a copy of the
// demo with one hostile twist (a link leading out of the folder, a named
// pipe in a file's place), played by the real player next to a "victim"
// folder outside the game: the victim stays byte for byte as it was, no run
// is held up (each ends within its frames), and what the player turned away
// is one line of the report.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <map>

#include "platform/text.h"
#include "tests/support/demo14_runs.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using demo14::Describe;
using shelltest::ProcessResult;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

// A temporary file of an atomic save whose writer is long gone: the name the
// player's own stale sweep looks for (no process has this id).
const char* const kStaleName = ".Free.dat.tmp999999999_0";

// Everything in a folder: relative name -> bytes (links by their target).
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = fs::relative(it->path(), folder).generic_string();
    if (it->is_symlink()) {
      out[rel] = "link:" + fs::read_symlink(it->path()).string();
    } else if (it->is_regular_file()) {
      const auto bytes = testkit::ReadFile(it->path());
      out[rel] = std::string(bytes.begin(), bytes.end());
    } else {
      out[rel] = it->is_directory() ? "folder" : "special";
    }
  }
  return out;
}

// The victim: files a game might aim at, a lookalike of a dead save's
// temporary file, and copies of the demo files the links below lead to.
void MakeVictim(const fs::path& victim) {
  fs::create_directories(victim / "pictures");
  testkit::WriteText(victim / "precious.txt", "not the game's to touch\n");
  testkit::WriteText(victim / kStaleName, "looks like a dead save, is not\n");
  const fs::path& demo = demo14::DemoMaster();
  for (const auto& e : fs::directory_iterator(demo / "bmp/chara_sp"))
    testkit::WriteFile(victim / "pictures" / e.path().filename(), testkit::ReadFile(e.path()));
  testkit::WriteFile(victim / "Title.mid", testkit::ReadFile(demo / "bgm/Title.mid"));
  testkit::WriteFile(victim / "Stage01.levx_001", testkit::ReadFile(demo / "data/levx/Stage01.levx_001"));
}

// Puts a symbolic link at root/rel (replacing what is there) to target.
void LinkAt(const fs::path& root, const std::string& rel, const fs::path& target) {
  fs::remove_all(root / rel);
  fs::create_directories((root / rel).parent_path());
  fs::create_symlink(target, root / rel);
}

void FifoAt(const fs::path& root, const std::string& rel) {
  fs::remove_all(root / rel);
  fs::create_directories((root / rel).parent_path());
  ASSERT_EQ(::mkfifo((root / rel).c_str(), 0644), 0);
}

// The report's line texts for each kind of refusal (Shift-JIS).
const std::string kLinkOut = "ゲームのフォルダの外を指すリンクなので使いません";
const std::string kNotAFile = "通常のファイルではないので読みません";
const std::string kReplaced = "リンクか特殊なファイルだったので置き換えました";

TEST(HostileFolder, NothingLeadsThePlayerOutOfTheGameFolder) {
  testkit::ScratchDir dir;
  enum class Start { Title, Stage };
  struct Case {
    const char* name;
    std::function<void(const fs::path& root, const fs::path& victim)> twist;
    Start start;
    // The one report line the refusal writes: its path and its text.
    std::string path, text;
    // Afterwards, in the game folder.
    std::function<void(const fs::path& root)> check;
  };
  auto regularFile = [](const char* rel) {
    return [rel](const fs::path& root) {
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root / rel))) << rel << " is still no file of its own";
    };
  };
  const std::vector<Case> cases = {
      {"the report file is a link",
       [](const fs::path& r, const fs::path& v) { LinkAt(r, "Report_Game.txt", v / "precious.txt"); }, Start::Stage,
       "Report_Game.txt", kReplaced, regularFile("Report_Game.txt")},
      {"user_data is a link",
       [](const fs::path& r, const fs::path& v) { LinkAt(r, "user_data", v); }, Start::Stage, "user_data", kLinkOut,
       {}},
      {"a save file is a link",
       [](const fs::path& r, const fs::path& v) { LinkAt(r, "user_data/Free.dat", v / "precious.txt"); },
       Start::Stage, "user_data\\Free.dat", kLinkOut, {}},
      {"a picture folder is a link",
       [](const fs::path& r, const fs::path& v) { LinkAt(r, "bmp/chara_sp", v / "pictures"); }, Start::Stage,
       "bmp\\chara_sp", kLinkOut, {}},
      {"the title music is a link",
       [](const fs::path& r, const fs::path& v) { LinkAt(r, "bgm/Title.mid", v / "Title.mid"); }, Start::Title,
       "bgm\\Title.mid", kLinkOut, {}},
      {"a stage file is a link",
       [](const fs::path& r, const fs::path& v) {
         LinkAt(r, "data/levx/Stage01.levx_001", v / "Stage01.levx_001");
       },
       Start::Stage, "data\\levx\\Stage01.levx_001", kLinkOut, {}},
      {"a save folder holding a dead save's lookalike is a link",
       [](const fs::path& r, const fs::path& v) {
         LinkAt(r, "user_data/rcdx", v);
         // And a lookalike in the save folder itself that is a link to the victim's.
         fs::create_symlink(v / kStaleName, r / "user_data" / kStaleName);
       },
       Start::Stage, "user_data\\rcdx", kLinkOut,
       [](const fs::path& r) { EXPECT_TRUE(fs::is_symlink(r / "user_data" / kStaleName)); }},
      {"the title music is a named pipe", [](const fs::path& r, const fs::path&) { FifoAt(r, "bgm/Title.mid"); },
       Start::Title, "bgm\\Title.mid", kNotAFile, {}},
      {"a stage file is a named pipe",
       [](const fs::path& r, const fs::path&) { FifoAt(r, "data/levx/Stage01.levx_001"); }, Start::Stage,
       "data\\levx\\Stage01.levx_001", kNotAFile, {}},
      {"the 8-bit blend table is a named pipe",
       [](const fs::path& r, const fs::path&) {
         testkit::WriteText(r / "System.ini", "Direct3D=0\nWindowMode=0\nBpp=8\nShowFps=0\nExit\n");
         FifoAt(r, "bmp/hbt/hbt00.dat");
       },
       Start::Title, "bmp\\hbt\\hbt00.dat", kNotAFile, {}},
      {"a save file is a named pipe", [](const fs::path& r, const fs::path&) { FifoAt(r, "user_data/Option.dat"); },
       Start::Stage, "user_data\\Option.dat", kNotAFile, {}},
  };
  std::vector<demo14::Run> runs;
  std::vector<std::map<std::string, std::string>> before;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const fs::path root = dir / ("game" + std::to_string(i));
    const fs::path victim = dir / ("victim" + std::to_string(i));
    demo14::CopyDemo(root);
    fs::create_directories(root / "user_data");
    MakeVictim(victim);
    cases[i].twist(root, victim);
    before.push_back(Snapshot(victim));
    std::vector<std::string> args = {kPlayer, "-C", root.string(), "--headless", "--unpaced", "--frames", "40"};
    if (cases[i].start == Start::Stage) args.push_back("data/levx/Stage01.levx");
    // Headless, the MIDI log makes the title music be read and played.
    runs.push_back({args,
                    {demo14::RuntimeEnv(root), "MORVANE_MIDI_LOG=" + (dir / ("midi" + std::to_string(i))).string()},
                    60000});
  }
  const auto results = demo14::RunAll(runs, 8);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const fs::path root = dir / ("game" + std::to_string(i));
    const ProcessResult& r = results[i];
    // Nothing blocks: the run ends by itself (a refused start with status 1).
    EXPECT_TRUE(r.exited && !r.timedOut && (r.exitCode == 0 || r.exitCode == 1)) << Describe(r);
    EXPECT_EQ(Snapshot(dir / ("victim" + std::to_string(i))), before[i]) << "the victim folder changed";
    const std::string want = cases[i].path + " : " + cases[i].text;
    int lines = 0;
    std::string all;
    for (const auto& l : demo14::ReportLinesOf(root)) {
      if (l.find(want) != std::string::npos) ++lines;
      all += platform::SjisToUtf8(l) + "\n";
    }
    EXPECT_EQ(lines, 1) << "wanted one line with " << platform::SjisToUtf8(want) << "; the report:\n" << all;
    if (cases[i].check) cases[i].check(root);
  }
}

// A damaged picture that the first scene needs (the title's, or the start
// stage's) ends the start as any refused start does: status 1, the loader's
// line naming the file, then the "start-up refused" line.
TEST(HostileFolder, ADamagedPictureOfTheFirstSceneRefusesTheStart) {
  testkit::ScratchDir dir;
  struct Case {
    const char* picture;
    bool stage;
    const char* refusal;
  } cases[] = {{"bmp/Title.bmp", false, "start-up refused: the first scene (scene 0)"},
               {"bmp/Block.bmp", true, "start-up refused: the first scene (the stage data\\levx\\Stage01.levx_001)"}};
  std::vector<demo14::Run> runs;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const fs::path root = dir / ("game" + std::to_string(i));
    demo14::CopyDemo(root);
    auto bytes = testkit::ReadFile(root / cases[i].picture);
    bytes.resize(bytes.size() / 2);
    demo14::ReplaceFile(root / cases[i].picture, bytes);
    std::vector<std::string> args = {kPlayer, "-C", root.string(), "--headless", "--unpaced", "--frames", "40"};
    if (cases[i].stage) args.push_back("data/levx/Stage01.levx");
    runs.push_back({args, {demo14::RuntimeEnv(root)}, 60000});
  }
  const auto results = demo14::RunAll(runs, 2);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].picture);
    EXPECT_TRUE(results[i].exited && results[i].exitCode == 1) << Describe(results[i]);
    const auto lines = demo14::ReportLinesOf(dir / ("game" + std::to_string(i)));
    ASSERT_FALSE(lines.empty());
    std::string name = cases[i].picture;
    std::replace(name.begin(), name.end(), '/', '\\');
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(name + " の読み込みに失敗") != std::string::npos; }),
              lines.end());
    EXPECT_EQ(lines.back(), cases[i].refusal);
  }
}

}  // namespace
