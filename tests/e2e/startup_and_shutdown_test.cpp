// How the player starts, through the whole program: a headless test play
// loads no display library and reports the machine; the command line's
// errors; a start without a display or with an unusable SDL, a damaged or
// missing start-up file, a newer data version or a lack of memory is
// refused in order with a line naming why (every line of the report ending
// with CR LF); the editor hears of a test play's start and end; a second
// instance asks whether to restart the first; an empty boot-key list starts
// no stage from "System.ini"; the effect tables are ready before the first
// stage.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <thread>

#include "platform/audio/midi_sink.h"
#include "platform/text.h"
#include "project/project_database.h"
#include "stagedata/stage_record.h"
#include "tests/support/player_runs.h"
#include "tests/support/room_project.h"
#include "tests/support/shell_harness.h"
#include "tests/support/shell_process.h"
#include "tests/support/stage_trace.h"
#include "tests/support/testkit.h"
#include "tools/make_demo_project/demo_project.h"

namespace fs = std::filesystem;
using shelltest::ProcessResult;
using namespace roomproject;
using e2e::ChangeSystemData;
using e2e::Describe;
using e2e::ExpectCleanRun;
using e2e::LinesOf;
using e2e::LoaderLog;
using e2e::LoaderLogEnv;
using e2e::RunRows;
using e2e::SoundLoggedRun;
using e2e::StartsWith;
using e2e::TracedFrames;
using e2e::TracedGameRun;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

std::vector<std::string> ReportOf(const fs::path& root) { return e2e::ReportLinesOf(root); }

// A runtime folder of its own, so that no other player's lock interferes.
std::string RuntimeEnv(const testkit::ScratchDir& dir) { return e2e::RuntimeEnv(dir.Path()); }

const char* const kStage = "data/levx/Stage01.levx";
// Runs at a time (no more than there are processors): an unpaced player
// keeps one busy.
constexpr int kParallel = 8;

// Removes the hero from a stage file of the game at root.
void RemoveHero(const fs::path& root, const std::string& relPath) {
  const auto previous = platform::WorkRoot();
  platform::SetWorkRoot(root);
  auto stage = std::make_unique<StageRecord>();
  ASSERT_TRUE(stage->Load(relPath));
  const int hero = stage->FindHeroIndex();
  ASSERT_GE(hero, 0);
  stage->m_vecPlacedCharas.erase(stage->m_vecPlacedCharas.begin() + hero);
  ASSERT_LT(stage->FindHeroIndex(), 0);
  ASSERT_TRUE(stage->Save(relPath));
  platform::SetWorkRoot(previous);
}

TEST(StartupAndShutdown, AHeadlessTestPlayLoadsNoDisplayLibraryAndReportsTheMachine) {
  testkit::ScratchDir dir;
  shelltest::WriteMiniProject(dir.Path());
  shelltest::WriteStage(dir.Path(), "data\\levx\\s1.levx_992");
  std::vector<std::string> env = LoaderLogEnv(dir.Path());
  env.push_back(RuntimeEnv(dir));
  ProcessResult r = shelltest::RunProcess(
      {kPlayer, "-C", dir.Path().string(), "--headless", "--unpaced", "--frames", "90", "--dump-frame",
       (dir / "last.bmp").string(), "data/levx/s1.levx"},
      env);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 0);
  // Nothing of SDL or FluidSynth is loaded without a window, sound device or
  // synthesizer: their libraries (and the dozens they bring) would cost every start.
  const std::string log = LoaderLog(dir.Path());
  EXPECT_FALSE(log.empty());
  EXPECT_EQ(log.find("libSDL2"), std::string::npos);
  EXPECT_EQ(log.find("libfluidsynth"), std::string::npos);
  auto lines = ReportOf(dir.Path());
  ASSERT_GE(lines.size(), 13u);
  const char* prefixes[] = {"App : ver 992", "OS : ", "CPU : ", "Mem Total : ", "Mem Free : ", "Vir Total : ",
                            "Vir Free : ", "HD Free : ", "Display : (1920,1080)", "System Font : ",
                            "VSync : 0", "Mode : Window", "Bpp : 32"};
  for (std::size_t i = 0; i < std::size(prefixes); ++i) EXPECT_TRUE(StartsWith(lines[i], prefixes[i])) << lines[i];
  // The stage was found (no loading failure) and its frames were drawn.
  for (const auto& l : lines) EXPECT_EQ(l.find("の読み込みに失敗"), std::string::npos) << l;
  auto bmp = testkit::ReadFile(dir / "last.bmp");
  ASSERT_EQ(bmp.size(), 54u + 640u * 480u * 3u);
  // The stage scene drew the stage: the frame is not one flat colour.
  std::set<std::uint32_t> colours;
  for (std::size_t i = 54; i + 2 < bmp.size(); i += 3) {
    colours.insert(static_cast<std::uint32_t>(bmp[i]) | static_cast<std::uint32_t>(bmp[i + 1]) << 8 |
                   static_cast<std::uint32_t>(bmp[i + 2]) << 16);
  }
  EXPECT_GT(colours.size(), 1u);
  EXPECT_TRUE(fs::exists(dir / "user_data/Window.dat"));
}

// 300 frames of a test play with keys, then the Escape close path: the run a
// ThreadSanitizer build checks (a report would end the program with another code).
TEST(StartupAndShutdown, ATestPlayWithKeysEndsInOrderOnEscape) {
  testkit::ScratchDir dir;
  shelltest::WriteMiniProject(dir.Path());
  shelltest::WriteStage(dir.Path(), "data\\levx\\s1.levx_992");
  testkit::WriteText(dir / "keys.txt", "50 LEFT Z\n60\n120 RIGHT X\n130\n300 ESCAPE\n");
  auto t0 = std::chrono::steady_clock::now();
  ProcessResult r = shelltest::RunProcess({kPlayer, "-C", dir.Path().string(), "--headless", "--unpaced", "--keys",
                                           (dir / "keys.txt").string(), "data/levx/s1.levx"},
                                          {RuntimeEnv(dir)}, 60000);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
  EXPECT_TRUE(fs::exists(dir / "user_data/Window.dat"));
}

// Without a window there is no game: a player started without a display, or
// with an SDL library it cannot use, refuses the start with a report line and
// a line on standard error naming the reason, and status 1 (never a crash).
TEST(StartupAndShutdown, NoDisplayOrUnusableSdlRefusesTheStart) {
  struct Case {
    const char* name;
    std::vector<std::string> env;
    const char* reason;
  } cases[] = {
      {"no display", {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="}, "no display"},
      {"SDL without its functions",
       {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", std::string("LD_LIBRARY_PATH=") + MORVANE_STUB_SDL_DIR},
       "the SDL library has no SDL_"},
      {"SDL older than 2.0.5",
       {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", std::string("LD_LIBRARY_PATH=") + MORVANE_OLD_SDL_DIR},
       "the SDL library is version 2.0.4; this player needs SDL 2.0.5 or later"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::ScratchDir dir;
    shelltest::WriteMiniProject(dir.Path());
    std::vector<std::string> env = c.env;
    env.push_back(RuntimeEnv(dir));
    std::string err;
    ProcessResult r =
        shelltest::RunProcessWithStderr({kPlayer, "-C", dir.Path().string(), "--frames", "5"}, env, 20000, &err);
    ASSERT_TRUE(r.exited) << e2e::Describe(r);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(err.find(std::string("morvane-player: ") + c.reason), std::string::npos) << err;
    EXPECT_NE(err.find("--headless runs without one"), std::string::npos) << err;
    auto lines = ReportOf(dir.Path());
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(StartsWith(lines.back(), (std::string("SDL : ") + c.reason).c_str())) << lines.back();
    // Nothing was started: no user file was written.
    EXPECT_FALSE(fs::exists(dir / "user_data/Window.dat"));
  }
}

TEST(StartupAndShutdown, CommandLineErrorsEndWithStatusTwo) {
  testkit::ScratchDir dir;
  EXPECT_EQ(shelltest::RunProcess({kPlayer, "--no-such-option"}).exitCode, 2);
  EXPECT_EQ(shelltest::RunProcess({kPlayer, "--frames", "x", "--headless"}).exitCode, 2);
  EXPECT_EQ(shelltest::RunProcess({kPlayer, "-C", (dir / "missing").string(), "--headless"}).exitCode, 2);
}

// An editor listening on the link socket: the start notice, then the end notice.
struct Editor {
  explicit Editor(const fs::path& path) {
    fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    ok = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(fd, 4) == 0;
    thread = std::thread([this] {
      for (int i = 0; i < 2; ++i) {
        int c = accept(fd, nullptr, nullptr);
        if (c < 0) return;
        std::uint8_t buf[64];
        ssize_t n = recv(c, buf, sizeof buf, 0);
        if (n == 24) {
          std::int32_t kind, value;
          std::memcpy(&kind, buf + 4, 4);
          std::memcpy(&value, buf + 8, 4);
          notices.push_back({kind, value});
        }
        char ack = 1;
        send(c, &ack, 1, MSG_NOSIGNAL);
        close(c);
      }
    });
  }
  ~Editor() {
    shutdown(fd, SHUT_RDWR);
    close(fd);
    if (thread.joinable()) thread.join();
  }
  int fd = -1;
  bool ok = false;
  std::thread thread;
  std::vector<std::pair<int, int>> notices;
};

TEST(StartupAndShutdown, TheEditorHearsOfATestPlaysStartAndEnd) {
  struct Case {
    const char* name;
    bool systemDat;
    std::vector<std::pair<int, int>> expect;
  };
  const Case cases[] = {
      {"normal end", true, {{1, 1}, {0, 1}}},
      {"start-up fails", false, {{1, 1}, {0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::ScratchDir dir;
    shelltest::WriteMiniProject(dir.Path());
    shelltest::WriteStage(dir.Path(), "data\\levx\\s1.levx_992");
    if (!c.systemDat) fs::remove(dir / "data/System.dat");
    std::vector<std::pair<int, int>> got;
    {
      Editor editor(dir / "editor.sock");
      ASSERT_TRUE(editor.ok);
      ProcessResult r = shelltest::RunProcess(
          {kPlayer, "-C", dir.Path().string(), "--headless", "--unpaced", "--frames", "10", "data/levx/s1.levx"},
          {RuntimeEnv(dir), "PLAYER_EDITOR_LINK=" + (dir / "editor.sock").string()});
      EXPECT_TRUE(r.exited);
      EXPECT_EQ(r.exitCode, c.systemDat ? 0 : 1);  // a refused start ends with status 1
      shutdown(editor.fd, SHUT_RDWR);
      editor.thread.join();
      got = editor.notices;
    }
    EXPECT_EQ(got, c.expect);
  }
}

// Waits until the instance holding the runtime folder's lock has its window.
bool WaitForWindow(const fs::path& lock) {
  for (int i = 0; i < 1000; ++i) {
    const auto bytes = testkit::ReadFile(lock);
    if (std::string(bytes.begin(), bytes.end()).ends_with(" window")) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Whether a report still begins with the bytes it held before: nothing
// wrote it anew meanwhile (its own player may have added lines).
bool ReportKept(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& now) {
  return now.size() >= before.size() && std::equal(before.begin(), before.end(), now.begin());
}

TEST(StartupAndShutdown, ASecondInstanceAsksWhetherToRestartTheFirst) {
  testkit::ScratchDir dir;
  shelltest::WriteMiniProject(dir.Path());
  const std::string rt = RuntimeEnv(dir);
  const fs::path lock = dir / "run" / platform::SjisToUtf8("ゲーム.lock");
  // No: the second start says so on standard error, with the running
  // instance's process id and the answer, and ends with its own status; the
  // first runs on to its own end. (The first is paced: it runs for 3 s.)
  pid_t first = shelltest::StartProcess({kPlayer, "-C", dir.Path().string(), "--headless", "--frames", "180"}, {rt});
  ASSERT_GT(first, 0);
  ASSERT_TRUE(WaitForWindow(lock));
  // The running player's report is its own: the second start, which gives
  // way, writes no report over it.
  const auto report = testkit::ReadFile(dir / "Report_Game.txt");
  ASSERT_FALSE(report.empty());
  std::string err;
  ProcessResult no = shelltest::RunProcessWithStderr(
      {kPlayer, "-C", dir.Path().string(), "--headless", "--unpaced", "--frames", "5"}, {rt}, 10000, &err);
  EXPECT_TRUE(no.exited);
  EXPECT_EQ(no.exitCode, 3);
  const auto reportAfter = testkit::ReadFile(dir / "Report_Game.txt");
  EXPECT_TRUE(ReportKept(report, reportAfter))
      << "the running player's report was written anew: " << report.size() << " bytes, then " << reportAfter.size();
  EXPECT_NE(err.find(platform::SjisToUtf8("既に起動しています。")), std::string::npos) << err;
  EXPECT_NE(err.find("Would you like to restart the game?"), std::string::npos) << err;
  EXPECT_NE(err.find("process " + std::to_string(first) + " is running"), std::string::npos) << err;
  EXPECT_NE(err.find("answer: No"), std::string::npos) << err;
  // And one line that says the start gave way (as in a window, where the
  // question is a box).
  EXPECT_NE(err.find("morvane-player: not started: another player is running (process " + std::to_string(first) +
                     "), and the question to end it was answered No\n"),
            std::string::npos)
      << err;
  ProcessResult firstEnd = shelltest::WaitProcess(first, 30000);
  EXPECT_TRUE(firstEnd.exited && firstEnd.exitCode == 0) << e2e::Describe(firstEnd);
  EXPECT_TRUE(fs::exists(dir / "user_data/Window.dat"));
  // Yes: the first is asked to end (a headless player ends on it in order)
  // and the new one runs to its end.
  first = shelltest::StartProcess({kPlayer, "-C", dir.Path().string(), "--headless", "--frames", "100000"}, {rt});
  ASSERT_GT(first, 0);
  ASSERT_TRUE(WaitForWindow(lock));
  ProcessResult yes = shelltest::RunProcessWithStderr(
      {kPlayer, "-C", dir.Path().string(), "--headless", "--unpaced", "--frames", "5"},
      {rt, "MORVANE_HEADLESS_ANSWERS=yes"}, 10000, &err);
  EXPECT_TRUE(yes.exited);
  EXPECT_EQ(yes.exitCode, 0);
  EXPECT_NE(err.find("answer: Yes"), std::string::npos) << err;
  firstEnd = shelltest::WaitProcess(first, 2000);
  EXPECT_TRUE(firstEnd.exited && firstEnd.exitCode == 0) << e2e::Describe(firstEnd);
}

// A scene that cannot be made for want of memory ends the run in order: the
// report and the box name the reason, nothing the player keeps is saved over
// a half-made game, and the status says the run failed (no crash).
TEST(StartupAndShutdown, OutOfMemoryEndsTheRunInOrder) {
  testkit::ScratchDir dir;
  // Full screen: the box goes through the graphics layer's own box.
  shelltest::WriteMiniProject(dir.Path(), "Direct3D=0\nWindowMode=0\nBpp=16\nExit\n");
  std::string err;
  ProcessResult r = shelltest::RunProcessWithStderr(
      {kPlayer, "-C", dir.Path().string(), "--headless", "--unpaced", "--frames", "60"},
      {RuntimeEnv(dir), "MORVANE_TEST_OUT_OF_MEMORY=0", "MORVANE_SHOW_BOXES=1"}, 20000, &err);
  ASSERT_TRUE(r.exited) << e2e::Describe(r);
  EXPECT_EQ(r.exitCode, 1);
  auto lines = ReportOf(dir.Path());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "メモリが不足しています！"), lines.end());
  // Once: the frames that follow until the window has closed make no scene.
  const std::string box = platform::SjisToUtf8("[box] エラー: メモリが不足しています！");
  const auto at = err.find(box);
  EXPECT_NE(at, std::string::npos) << err;
  EXPECT_EQ(err.find(box, at + 1), std::string::npos) << err;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "メモリが不足しています！"), 1);
  EXPECT_NE(err.find("ended on an error"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(dir / "user_data/Replay.dat"));
  EXPECT_FALSE(fs::exists(dir / "user_data/Free.dat"));
}

// The world map and the common palette are the last files start-up reads:
// either missing refuses the start with its own line and box naming it,
// then the refusal line.
TEST(StartupAndShutdown, MissingLastStartupFilesRefuseTheStart) {
  for (const char* file : {"data\\WorldMap.dat", "data\\CommonPalette.cpalx"}) {
    SCOPED_TRACE(file);
    testkit::ScratchDir dir;
    shelltest::WriteMiniProject(dir.Path());
    std::string rel = file;
    std::replace(rel.begin(), rel.end(), '\\', '/');
    ASSERT_TRUE(fs::remove(dir / rel));
    std::string err;
    ProcessResult r = shelltest::RunProcessWithStderr(
        {kPlayer, "-C", dir.Path().string(), "--headless", "--unpaced", "--frames", "10"},
        {RuntimeEnv(dir), "MORVANE_SHOW_BOXES=1"}, 20000, &err);
    ASSERT_TRUE(r.exited) << e2e::Describe(r);
    EXPECT_EQ(r.exitCode, 1);
    const std::string failed = std::string(file) + " のロードに失敗！";
    auto lines = ReportOf(dir.Path());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], failed);
    EXPECT_EQ(lines.back(), "start-up refused: " + std::string(file));
    EXPECT_NE(err.find(platform::SjisToUtf8(("[box] エラー: " + failed).c_str())), std::string::npos) << err;
  }
}

// A start that cannot go on leaves a report line naming the file or step
// it stopped at and ends with status 1, where a clean run ends with 0.
TEST(StartupAndShutdown, RefusedStartsNameTheFileAndEndWithStatusOne) {
  testkit::ScratchDir dir;
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> damage;
    std::vector<std::string> lines;  // Shift-JIS parts of report lines
  };
  const std::string stage = "data\\levx\\Stage01.levx_001";
  const std::vector<Case> cases = {
      {"an empty palette picture", [](const fs::path& r) { e2e::ReplaceFile(r / "bmp/plt/Palette.bmp", {}); },
       {"DDLoadPaletteFromFile失敗 bmp\\plt\\Palette.bmp", "start-up refused: bmp\\plt\\Palette.bmp"}},
      {"a stage without its hero", [&](const fs::path& r) { RemoveHero(r, stage); },
       {"主人公が配置されていないのでプレイできません！", "start-up refused: the start stage " + stage}},
      {"a damaged System.dat",
       [](const fs::path& r) {
         auto bytes = testkit::ReadFile(r / "data/System.dat");
         bytes.resize(100);
         e2e::ReplaceFile(r / "data/System.dat", bytes);
       },
       {"data\\System.dat の読み込みに失敗…", "start-up refused: data\\System.dat"}},
      {"a database file of a newer data version",
       [](const fs::path& r) {
         auto bytes = testkit::ReadFile(r / "data/database/Anime.dat");
         const std::int32_t newer = 993;
         std::memcpy(bytes.data(), &newer, 4);
         e2e::ReplaceFile(r / "data/database/Anime.dat", bytes);
       },
       {"data\\database\\Anime.dat の読み込みに失敗しました！", "上位のバージョンのファイルは使用できません",
        "start-up refused: the project database"}},
      {"nothing damaged", [](const fs::path&) {}, {}},
  };
  std::vector<e2e::Run> runs;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const fs::path root = dir / std::to_string(i);
    e2e::CopyDemo(root);
    cases[i].damage(root);
    runs.push_back({{kPlayer, "-C", root.string(), "--headless", "--unpaced", "--frames", "5",
                     "data/levx/Stage01.levx"},
                    {e2e::RuntimeEnv(root)},
                    60000});
  }
  const auto results = e2e::RunAll(runs, kParallel);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const ProcessResult& r = results[i];
    ASSERT_TRUE(r.exited) << Describe(r);
    EXPECT_EQ(r.exitCode, cases[i].lines.empty() ? 0 : 1);
    const auto report = e2e::ReportLinesOf(dir / std::to_string(i));
    for (const std::string& want : cases[i].lines) {
      bool found = false;
      for (const auto& l : report) found = found || l.find(want) != std::string::npos;
      EXPECT_TRUE(found) << "no report line with " << platform::SjisToUtf8(want);
    }
  }
}

// A database file of a newer data version: the start is refused with a
// two-line message, and every line feed of the report file, the one
// inside that message too, is written as CR LF.
TEST(StartupAndShutdown, EveryLineFeedOfARefusedStartsReportIsCrLf) {
  testkit::ScratchDir scratch;
  RunRows(scratch.Path(), {{"CR LF inside a report line", [](const fs::path& dir) {
    WriteProject(dir);
    auto bytes = testkit::ReadFile(dir / "data/database/Anime.dat");
    const std::int32_t newer = 993;
    std::memcpy(bytes.data(), &newer, 4);
    e2e::ReplaceFile(dir / "data/database/Anime.dat", bytes);
    return std::vector<e2e::Run>{TracedGameRun(dir, "", 5)};
  }, [](const fs::path& dir, const std::vector<shelltest::ProcessResult>& r) {
    ASSERT_TRUE(r[0].exited) << e2e::Describe(r[0]);
    EXPECT_EQ(r[0].exitCode, 1);
    const auto bytes = testkit::ReadFile(dir / "Report_Game.txt");
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("Anime.dat の読み込みに失敗しました！\r\n実行ファイル(.exe)より上位"), std::string::npos)
        << "no two-line message";
    std::size_t bare = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
      if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) ++bare;
    EXPECT_EQ(bare, 0u) << "line feeds without CR";
  }}});
}

// A current System.dat whose boot-key list is empty: "System.ini" matches
// no key, so its "FreeStage" line starts no stage and the title comes up
// (the same project with the built-in keys goes straight into the stage).
TEST(StartupAndShutdown, AnEmptyBootKeyListStartsNoStageFromTheIni) {
  testkit::ScratchDir scratch;
  RunRows(scratch.Path(), {{"boot keys", [](const fs::path& dir) {
    std::vector<e2e::Run> runs;
    for (const char* name : {"empty", "built-in"}) {
      const fs::path root = dir / name;
      WriteProject(root, {}, "Direct3D=0\nWindowMode=1\nShowFps=0\nFreeStage=data\\levx\\Life-1.levx\nExit\n");
      SaveStage(root, Room(20, 5), "data\\levx\\Life-1.levx_001");
      if (std::string(name) == "empty") ChangeSystemData(root, [](SystemData& s) { s.m_vecBootKey.clear(); });
      runs.push_back(TracedGameRun(root, "", 120));
    }
    return runs;
  }, [](const fs::path& dir, const std::vector<shelltest::ProcessResult>& r) {
    e2e::ExpectCleanRun(dir / "empty", r[0]);
    e2e::ExpectCleanRun(dir / "built-in", r[1]);
    EXPECT_TRUE(TracedFrames(dir / "empty").empty()) << "a stage started";
    EXPECT_FALSE(TracedFrames(dir / "built-in").empty()) << "the start stage did not start";
  }}});
}

// Start-up prepares the effect tables, one entry per effect of the
// project, forwards and backwards, before the first stage is set up.
TEST(StartupAndShutdown, TheEffectTablesArePreparedAtStartUp) {
  testkit::ScratchDir dir;
  const fs::path root = dir / "game";
  e2e::CopyDemo(root);
  const auto results = e2e::RunAll({SoundLoggedRun(root, "", 5, {kStage})}, 1);
  ExpectCleanRun(root, results[0]);
  const ProjectDatabase db = demo::MakeDatabase();
  const std::string chara = std::to_string(db.m_vecCharaEffect.Count());
  const std::string screen = std::to_string(db.m_vecScrEffect.Count());
  const auto lines = LinesOf(root / "trace.txt");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "effect-tables " + chara + " " + chara + " " + screen + " " + screen);
  ASSERT_GE(db.m_vecCharaEffect.Count(), 2);
}

}  // namespace
