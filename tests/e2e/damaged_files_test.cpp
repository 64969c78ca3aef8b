// Damaged files and files in a form the player does not write, through the
// whole program.
// - The player's own files ("user_data"): every kind of file the player
//   reads, cut short, with an absurd count and with a flipped bit in its
//   version word, in a copy of the demo that a headless run reads (at
//   start-up, or from the title's lists). Every damage of one file ends the
//   same way (status, refusal line, frames played), a report line names the
//   file, a start that ends says "start-up refused:", and the damaged file
//   is still there byte for byte afterwards: nothing the run saves by itself
//   (at shutdown, on closing) replaces it.
// - Hostile copies of every file of the demo, and its sounds and music in a
//   real window: each ends in order.
// - Replays that cannot be played end the attempt in order; data errors in
//   play close the program in order.
// - A stage file counting its settings per element, and a slot with bytes
//   after its record, are read as the player's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>

#include "input/input_device.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "progress/progress_data.h"
#include "progress/ranking.h"
#include "progress/replay.h"
#include "progress/save_slots.h"
#include "progress/stage_adapters.h"
#include "project/project_database.h"
#include "project/user_options.h"
#include "shell/boot_records.h"
#include "tests/support/player_runs.h"
#include "tests/support/room_project.h"
#include "tests/support/run_trace.h"
#include "tests/support/shell_process.h"
#include "tests/support/stage_builder.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using e2e::KeyPlan;
using e2e::RunPlayer;
using shelltest::ProcessResult;
using namespace roomproject;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

using Bytes = std::vector<std::uint8_t>;

// A record of kind R (set by `set`) saved at `path` of the work root, as
// its bytes.
template <class R>
Bytes Saved(const char* path, const std::function<void(R&)>& set = {}) {
  R record;
  if (set) set(record);
  EXPECT_TRUE(record.Save(path)) << path;
  std::string rel = path;
  std::replace(rel.begin(), rel.end(), '\\', '/');
  return testkit::ReadFile(platform::WorkRoot() / rel);
}

// A progress record as the player writes it (carried characters keep whole
// character definitions).
Bytes Progress(const char* path) {
  UseCharaDefForCarriedCharacters();
  return Saved<ProgressData>(path, [](ProgressData& p) { ResetProgress(p, 2); });
}

Bytes KeyConfigFile() {
  KeyConfig k;
  SetDefaultKeyAssignment(k);
  k.inUse = 1;
  return k.Encode();
}
Bytes RankingFileBytes() {
  RankingFile f;
  f.m_vecLists.At(0).Insert("ZED", 500);
  EXPECT_TRUE(SaveRankingFile(f, 1, "c01.", 0, 0, 0));
  return testkit::ReadFile(platform::WorkRoot() / "user_data/challenge/c01.rkg");
}
Bytes ReplayFileBytes() {
  testkit::ResetStageGlobals();
  StageRecord stage = testkit::MakeDemoStage();
  StageRecordReplayPart part(stage, stage);
  ReplayRecord rec;
  const std::int16_t keys[2] = {0, 0};
  for (int i = 0; i < 30; ++i) rec.RecordFrame(keys);
  ProgressData snapshot;
  EXPECT_TRUE(SaveReplayFile("user_data\\rcdx\\A_CLEAR_.rcdx_992", rec, part, snapshot));
  return testkit::ReadFile(platform::WorkRoot() / "user_data/rcdx/A_CLEAR_.rcdx_992");
}

// From the title (ready at frame 60) to the list on title row `row`
// (1 continue, 2 challenge, 4 replay), whose first row is then chosen.
constexpr int kChoiceFrame = 200;
std::string ListKeys(int row) {
  KeyPlan plan;
  plan.At(60);
  for (int i = 0; i < row; ++i) plan.Press("DOWN", 10);
  plan.Press("Z").At(kChoiceFrame).Press("Z");
  return plan.Text();
}

// Cut in the middle; the file's first count made absurd; the top bit of its
// first word (a record file's version) flipped.
enum class Damage { Truncated, CountTooLarge, BitFlipped };
const char* Name(Damage d) {
  switch (d) {
    case Damage::Truncated: return "truncated";
    case Damage::CountTooLarge: return "count too large";
    case Damage::BitFlipped: return "bit flipped";
  }
  return "";
}

Bytes Damaged(Bytes b, Damage d, std::size_t countOffset) {
  switch (d) {
    case Damage::Truncated: b.resize(b.size() / 2); break;
    case Damage::CountTooLarge: {
      const std::int32_t absurd = 0x7FFFFFFF;
      std::memcpy(b.data() + countOffset, &absurd, 4);
      break;
    }
    case Damage::BitFlipped: b[3] ^= 0x80; break;
  }
  return b;
}

// How a run ends: its status, its "start-up refused:" line ("" when the
// start went on) and the frames it played.
enum class Played { All, None, UntilTheChoice };
struct Outcome {
  int status;
  std::string refusal;
  Played played;
};

struct Kind {
  const char* file;  // under the game folder
  std::function<Bytes()> make;
  std::size_t countOffset;  // the first count of the file
  std::string keys;         // how the run comes to read it
  int frames;
  Outcome expected;
  bool reported = true;  // a report line names the file
  bool askDrawingMode = false;
};

std::vector<Kind> Kinds() {
  const Outcome playsOn{0, "", Played::All};
  return {
      {"user_data/Option.dat", [] { return Saved<UserOptions>(kOptionPath); }, 4, "", 60, playsOn},
      {"user_data/Free.dat", [] { return Saved<FreeStageData>(kFreeStagePath); }, 4, "", 60, playsOn},
      {"user_data/Replay.dat", [] { return Saved<ReplaySelectData>(kReplaySelectPath); }, 4, "", 60, playsOn},
      {"user_data/Window.dat", [] { return Saved<WindowPlacement>(WindowPlacementPath); }, 4, "", 60, playsOn},
      // A raw block, read as far as it goes, its count held to 12.
      {"user_data/KeyConfig.dat", KeyConfigFile, 96, "", 60, playsOn, false},
      // The drawing mode is asked again, as without the file; the question
      // cancelled ends the start.
      {"user_data/Boot.dat",
       [] { return Saved<BootSettings>(BootSettingsPath, [](BootSettings& b) { b.m_bDoNotAsk = 1; }); }, 4, "", 60,
       {1, "start-up refused: the drawing mode question was cancelled", Played::None}, true, true},
      // The slot shows as taken and does not load.
      {"user_data/story/Story01.dat", [] { return Progress("user_data\\story\\Story01.dat"); }, 4, ListKeys(1), 240, playsOn},
      // Challenge play starts anew, with empty ranking lists.
      {"user_data/challenge/Challenge.dat", [] { return Progress("user_data\\challenge\\Challenge.dat"); }, 4, ListKeys(2), 240, playsOn},
      {"user_data/challenge/c01.rkg", RankingFileBytes, 4, ListKeys(2), 240, playsOn},
      // A replay chosen in the list that cannot be loaded ends the game
      // after the loader's report line.
      {"user_data/rcdx/A_CLEAR_.rcdx_992", ReplayFileBytes, 4, ListKeys(4), 2000, {1, "", Played::UntilTheChoice}},
  };
}

int LinesOf(const fs::path& file) {
  std::ifstream in(file);
  int n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

std::string RefusalOf(const std::vector<std::string>& report) {
  for (const auto& l : report)
    if (l.rfind("start-up refused:", 0) == 0) return l;
  return "";
}

bool Names(const std::vector<std::string>& report, const std::string& file) {
  std::string sjis = file;
  std::replace(sjis.begin(), sjis.end(), '/', '\\');
  for (const auto& l : report)
    if (l.find(sjis) != std::string::npos) return true;
  return false;
}

const char* const kStage = "data/levx/Stage01.levx";
const char* const kStageFile = "data/levx/Stage01.levx_001";

// A stage file starts with its version and the settings count.
constexpr std::size_t kSettingsCountOffset = 4;

}  // namespace

TEST(DamagedFiles, EveryDamageOfAUserFileEndsTheSameWayAndKeepsTheFile) {
  testkit::ScratchDir dir;
  for (const char* f : {"user_data/story", "user_data/challenge", "user_data/rcdx"}) fs::create_directories(dir / f);
  const std::vector<Kind> kinds = Kinds();
  std::vector<Bytes> intact;
  for (const Kind& k : kinds) intact.push_back(k.make());

  struct Row {
    const Kind* kind;
    Damage damage;
    fs::path root;
    Bytes bytes;
  };
  std::vector<Row> rows;
  std::vector<e2e::Run> runs;
  for (std::size_t n = 0; n < kinds.size(); ++n) {
    const Kind& k = kinds[n];
    ASSERT_GT(intact[n].size(), k.countOffset + 4) << k.file;
    for (Damage d : {Damage::Truncated, Damage::CountTooLarge, Damage::BitFlipped}) {
      Row row{&k, d, dir / ("run" + std::to_string(rows.size())), Damaged(intact[n], d, k.countOffset)};
      e2e::CopyDemo(row.root);
      fs::create_directories((row.root / k.file).parent_path());
      testkit::WriteFile(row.root / k.file, row.bytes);
      std::vector<std::string> env = {e2e::RuntimeEnv(row.root)};
      if (k.askDrawingMode) {
        auto ini = testkit::ReadFile(row.root / "System.ini");
        std::string text(ini.begin(), ini.end());
        text.replace(text.find("Direct3D=1"), 10, "Direct3D=2");
        e2e::ReplaceFile(row.root / "System.ini", Bytes(text.begin(), text.end()));
        testkit::WriteText(row.root / "ui.txt", "103 click 1001\n");
        env.push_back("MORVANE_UI_SCRIPT=" + (row.root / "ui.txt").string());
      }
      testkit::WriteText(row.root / "keys.txt", k.keys);
      runs.push_back({{kPlayer, "-C", row.root.string(), "--headless", "--unpaced", "--frames",
                       std::to_string(k.frames), "--keys", (row.root / "keys.txt").string(), "--state-hashes",
                       (row.root / "hashes.txt").string()},
                      env});
      rows.push_back(std::move(row));
    }
  }

  const auto results = e2e::RunAll(runs, 4);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    const Kind& k = *row.kind;
    SCOPED_TRACE(std::string(k.file) + ", " + Name(row.damage));
    const auto report = e2e::ReportLinesOf(row.root);
    if (!results[i].exited) {
      ADD_FAILURE() << e2e::Describe(results[i]);
      continue;
    }
    EXPECT_EQ(results[i].exitCode, k.expected.status);
    EXPECT_EQ(RefusalOf(report), k.expected.refusal);
    const int frames = LinesOf(row.root / "hashes.txt");
    switch (k.expected.played) {
      case Played::All: EXPECT_EQ(frames, k.frames); break;
      case Played::None: EXPECT_EQ(frames, 0); break;
      // The end is asked for at the choice; the frames under way go on.
      case Played::UntilTheChoice:
        EXPECT_GT(frames, kChoiceFrame);
        EXPECT_LT(frames, k.frames);
        break;
    }
    for (const auto& l : e2e::ErrorLines(report)) ADD_FAILURE() << l;
    if (k.reported) {
      EXPECT_TRUE(Names(report, k.file)) << "no report line names the file";
    }
    EXPECT_EQ(testkit::ReadFile(row.root / k.file), row.bytes) << "the damaged file was replaced";
  }
}

// ---- hostile copies of every demo file --------------------------------------

namespace {
namespace demofiles {

using e2e::Describe;
using e2e::RunWindowed;

// Runs at a time (no more than there are processors): an unpaced player
// keeps one busy.
constexpr int kParallel = 8;

enum class Damage { TruncatedHalf, TruncatedHeader, HugeValue, Scrambled };

const char* DamageName(Damage d) {
  switch (d) {
    case Damage::TruncatedHalf: return "cut to half";
    case Damage::TruncatedHeader: return "cut to 6 bytes";
    case Damage::HugeValue: return "huge size or count";
    default: return "scrambled middle";
  }
}

std::vector<std::uint8_t> Damaged(std::vector<std::uint8_t> bytes, Damage d, std::size_t hugeAt) {
  switch (d) {
    case Damage::TruncatedHalf: bytes.resize(bytes.size() / 2); break;
    case Damage::TruncatedHeader: bytes.resize(std::min<std::size_t>(bytes.size(), 6)); break;
    case Damage::HugeValue:
      if (bytes.size() >= hugeAt + 4) {
        const std::int32_t huge = 0x7FFFFFFF;
        std::memcpy(bytes.data() + hugeAt, &huge, 4);
      }
      break;
    case Damage::Scrambled:
      for (std::size_t i = bytes.size() / 2; i < bytes.size() && i < bytes.size() / 2 + 64; ++i)
        bytes[i] = static_cast<std::uint8_t>(bytes[i] ^ (0xA5 + i));
      break;
  }
  return bytes;
}

// Where a file's first size or count field lies: a record file's first
// field after its version word, a picture's width, a wave's format chunk
// size, a MIDI header's length.
std::size_t HugeOffset(const std::string& rel) {
  if (rel.ends_with(".bmp")) return 18;
  if (rel.ends_with(".wav")) return 16;
  return 4;
}

// Every file of the demo but the factory copy (the player reads "data").
std::vector<std::string> DemoFiles() {
  std::vector<std::string> files;
  const fs::path& root = e2e::DemoMaster();
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    const std::string rel = fs::relative(e.path(), root).generic_string();
    if (rel.starts_with("default/") || rel == "Report_Game.txt") continue;
    files.push_back(rel);
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(DamagedFiles, EveryDamagedDemoFileEndsInOrder) {
  testkit::ScratchDir dir;
  struct Case {
    std::string file;
    Damage damage;
    fs::path root;
  };
  std::vector<Case> cases;
  std::vector<e2e::Run> runs;
  for (const std::string& rel : DemoFiles()) {
    // Sounds and music are read only with a sound device: the windowed
    // run below damages them.
    if (rel.starts_with("wave/") || rel.starts_with("bgm/")) continue;
    // The blend tables are read only at 8 bits; the graphics layer's own
    // tests refuse damaged ones.
    if (rel.starts_with("bmp/hbt/")) continue;
    const bool record = rel.starts_with("data/") || rel == "System.ini";
    std::vector<Damage> kinds = {Damage::TruncatedHalf, Damage::HugeValue};
    if (record) kinds.push_back(Damage::TruncatedHeader);
    const auto original = testkit::ReadFile(e2e::DemoMaster() / rel);
    for (Damage d : kinds) {
      const fs::path root = dir / ("case" + std::to_string(cases.size()));
      e2e::CopyDemo(root);
      e2e::ReplaceFile(root / rel, Damaged(original, d, HugeOffset(rel)));
      // A damaged stage is test-played itself; the title's pictures are
      // seen from the title; everything else from a test play of stage 1.
      std::vector<std::string> args = {kPlayer, "-C", root.string(), "--headless", "--unpaced", "--frames", "40"};
      if (rel.starts_with("data/levx/")) {
        std::string stage = rel.substr(0, rel.rfind('_'));
        args.push_back(stage);
      } else if (rel != "bmp/Title.bmp" && rel != "bmp/GameMode.bmp") {
        args.push_back("data/levx/Stage01.levx");
      }
      runs.push_back({args, {e2e::RuntimeEnv(root)}, 60000});
      cases.push_back({rel, d, root});
    }
  }
  const auto t0 = std::chrono::steady_clock::now();
  const auto results = e2e::RunAll(runs, kParallel);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].file + ", " + DamageName(cases[i].damage));
    const ProcessResult& r = results[i];
    // A damaged file either is refused and the game goes on (status 0), or
    // it stops the start or the game: status 1, with a line saying where.
    EXPECT_TRUE(r.exited && (r.exitCode == 0 || r.exitCode == 1)) << Describe(r);
    const auto lines = e2e::ReportLinesOf(cases[i].root);
    EXPECT_FALSE(lines.empty()) << "no report";
    if (r.exitCode == 1) {
      const std::string name = fs::path(cases[i].file).filename().string();
      bool named = false;
      for (const auto& l : lines) named = named || l.find(name.substr(0, name.rfind('_'))) != std::string::npos;
      EXPECT_TRUE(named) << "ended with status 1, no line names " << name << "; last line "
                         << platform::SjisToUtf8(lines.back());
    }
    // A cut record file is refused with a report line naming it.
    const std::string& rel = cases[i].file;
    if (rel.starts_with("data/") && cases[i].damage != Damage::HugeValue) {
      std::string name = fs::path(rel).filename().string();
      if (rel.starts_with("data/levx/")) name = name.substr(0, name.rfind('_'));
      bool named = false;
      for (const auto& l : lines) named = named || l.find(name) != std::string::npos;
      EXPECT_TRUE(named) << "no report line names " << name;
    }
  }
  std::printf("%zu damaged copies in %lld ms\n", cases.size(),
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - t0)
                                         .count()));
}

// Damaged sounds and music, read only with a sound device: a broken wave is
// refused with a line naming it and the stage plays on without it.
TEST(DamagedFiles, XvfbDamagedSoundsAndMusicAreRefusedInOrder) {
  if (!shelltest::ProgramExists("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  testkit::ScratchDir dir;
  const fs::path root = dir / "game";
  e2e::CopyDemo(root);
  std::vector<std::string> waves;
  int n = 0;
  for (const char* folder : {"wave", "bgm"})
    for (const auto& e : fs::directory_iterator(root / folder)) {
      const std::string rel = fs::relative(e.path(), root).generic_string();
      const Damage d = n++ % 2 ? Damage::TruncatedHalf : Damage::HugeValue;
      e2e::ReplaceFile(e.path(), Damaged(testkit::ReadFile(e.path()), d, HugeOffset(rel)));
      // A wave cut short still plays the part that is there; a wave whose
      // format chunk claims 2 GB is refused.
      if (rel.starts_with("wave/") && d == Damage::HugeValue) waves.push_back(e.path().filename().string());
    }
  ProcessResult r = RunWindowed(root, {"--frames", "60"});
  EXPECT_TRUE(r.exited && r.exitCode == 0) << Describe(r);
  const auto lines = e2e::ReportLinesOf(root);
  for (const std::string& w : waves) {
    bool named = false;
    for (const auto& l : lines) named = named || l.find(w) != std::string::npos;
    EXPECT_TRUE(named) << "no report line names " << w;
  }
}

}  // namespace demofiles
}  // namespace

// A replay whose stage has no width, and a replay cut short, in the list
// after Reps-B's: reaching the first ends the attempt in order (back to the
// replay list); choosing the cut one there closes the game, as a cut one
// reached at a restart does.
TEST(DamagedFiles, DamagedReplaysEndTheAttemptInOrder) {
  testkit::ScratchDir dir;
  const fs::path root = dir.Path();
  RecordTwoReplays(root);
  const auto files = e2e::ReplayFiles(root);
  ASSERT_EQ(files.size(), 2u);
  const auto good = testkit::ReadFile(root / "user_data/rcdx" / files[1]);
  {
    // Cut in the middle of its key channels.
    auto cut = good;
    cut.resize(cut.size() - 40);
    testkit::WriteFile(root / "user_data/rcdx/Z2_cut_CLEAR_.rcdx_992", cut);
  }
  {
    const auto previous = platform::WorkRoot();
    platform::SetWorkRoot(root);
    testkit::ResetStageGlobals();
    UseProjectSettings();
    StageRecord flat = ReplayStage(5);
    flat.m_nWidth = 0;
    ReplayRecord rec;
    const std::int16_t keys[2] = {0, 0};
    for (int i = 0; i < 30; ++i) rec.RecordFrame(keys);
    ProgressData snapshot;
    StageRecordReplayPart part(flat, flat);
    EXPECT_TRUE(SaveReplayFile("user_data\\rcdx\\Z1_flat_CLEAR_.rcdx_992", rec, part, snapshot));
    platform::SetWorkRoot(previous);
  }
  // Reps-B, then on to the flat one; back on the list (on its row), the cut one.
  std::string keys = e2e::ReplayListRow(1);
  KeyPlan more;
  more.At(800).Press("DOWN", 10).Press("Z");
  shelltest::ProcessResult r = RunPlayer(root, keys + more.Text(), 1100);
  ASSERT_TRUE(r.exited) << e2e::Describe(r);
  EXPECT_EQ(r.exitCode, 1);
  const auto report = e2e::ReportLinesOf(root);
  std::string all;
  for (const auto& l : report) all += l + "\n";
  SCOPED_TRACE(all + e2e::TraceSummary(root));
  EXPECT_TRUE(e2e::AnyLineHas(report, "Z2_cut_CLEAR_.rcdx_992"));
  EXPECT_TRUE(e2e::AnyLineHas(report, "stage size 0 x 15 refused"));
  EXPECT_EQ(std::count_if(report.begin(), report.end(),
                          [](const std::string& l) { return l.find("the stage cannot be played") != std::string::npos; }),
            1);
}

// An index that data gives and the lists do not hold is a data error: the
// checked access reports it, and the program closes in order with status 1,
// nothing saved over. A sword command whose sword type has no frames
// (test play of a stage file), and a world-map stage whose variation names
// common value 5000, past the end of the list.
TEST(DamagedFiles, DataErrorsInPlayCloseTheProgramInOrder) {
  testkit::ScratchDir dir;
  const fs::path sword = dir / "sword";
  WriteProject(sword);
  {
    const auto previous = platform::WorkRoot();
    platform::SetWorkRoot(sword);
    CheckedArray<SwordType> types(1);
    types.At(0).m_vecFrames.clear();
    EXPECT_TRUE(SaveDatabaseList(g_DatabaseFilePaths[3], types));
    platform::SetWorkRoot(previous);
  }
  StageRecord st = Room(20, 3);
  st.m_nStartCaption1 = st.m_nStartCaption2 = 0;
  FlowCommand swing = Cmd(12, {}, "", 1);
  swing.m_Shot.Create();
  HeroOf(st).m_vecFlows.push_back(Flow(kTrigAlways, {Cmd(kWait, {}, "", 2), swing, Cmd(kWait, {}, "", 100)}));
  SaveStage(sword, st, "data\\levx\\Sword.levx_001");

  const fs::path variation = dir / "variation";
  WriteProject(variation, {{1, "Var-1.levx", 1, 5000, 3}});
  SaveStage(variation, Room(20, 3), "data\\levx\\Var-1.levx_001");

  struct Case {
    fs::path root;
    shelltest::ProcessResult run;
    std::string line;
  };
  std::vector<Case> cases = {
      {sword, RunPlayer(sword, "", 200, {"data/levx/Sword.levx"}), "err V[0] ( 0 , "},
      {variation, RunPlayer(variation, e2e::NewGameIntoTheStage().Text(), 400), "err V[5000] ( "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root.filename().string());
    EXPECT_TRUE(c.run.exited && c.run.exitCode == 1) << e2e::Describe(c.run);
    const auto errors = e2e::ErrorLines(e2e::ReportLinesOf(c.root));
    EXPECT_TRUE(!errors.empty() && errors.front().rfind(c.line, 0) == 0)
        << (errors.empty() ? std::string("no error line") : errors.front());
  }
  // The close saves no slot: the frame went on with entry 0 of the common
  // values in place of the missing one, and that must not be kept.
  EXPECT_FALSE(fs::exists(variation / "user_data/story/Story01.dat"));
}

// A stage file whose settings block counts one entry per array element (99)
// plays like the same file counting one per registered run (72).
TEST(DamagedFiles, AStageFileCountingItsSettingsPerElementPlaysTheSame) {
  testkit::ScratchDir dir;
  const e2e::StagePlay* play = e2e::FindStagePlay(kStage);
  ASSERT_NE(play, nullptr);
  const std::string keys = e2e::StageClearKeys(*play, 0);
  const int frames = e2e::StageClearEnd(*play);
  const fs::path runs = dir / "runs", elements = dir / "elements";
  e2e::CopyDemo(runs);
  e2e::CopyDemo(elements);
  e2e::PatchInt(elements / kStageFile, kSettingsCountOffset, 72, 99);
  const auto results =
      e2e::RunAll({e2e::DemoRun(runs, keys, frames, "", {kStage}), e2e::DemoRun(elements, keys, frames, "", {kStage})}, 2);
  e2e::ExpectCleanScriptedRun(runs, results[0]);
  e2e::ExpectCleanScriptedRun(elements, results[1]);
  e2e::Frame frame;
  ASSERT_TRUE(e2e::LoadFrame(elements / "last.bmp", frame));
  EXPECT_TRUE(e2e::ShowsClear(frame)) << "the stage was not cleared";
  EXPECT_TRUE(testkit::ReadFile(runs / "last.bmp") == testkit::ReadFile(elements / "last.bmp"))
      << "the two counts played differently";
}

// A story slot with 16 bytes after its record: the slot list shows it,
// continue loads it, and the map menu's save writes it back whole (and
// without the bytes).
TEST(DamagedFiles, ASlotWithBytesAfterItsRecordLoadsAndIsWrittenBackWhole) {
  testkit::ScratchDir dir;
  const fs::path root = dir / "game";
  e2e::CopyDemo(root);
  fs::create_directories(root / "user_data/story");
  std::size_t recordSize = 0;
  e2e::AtDemoRoot(root, [&] {
    ProgressData p;
    ResetProgress(p, 2);
    p.m_nMapX = 5;
    p.m_nMapY = 7;
    p.m_nScore = 1234;
    p.m_nLives = 3;
    p.m_nSaveSlot = 0;
    p.m_vecCleared.At(1) = 1;
    SaveSlotList list(kSaveSlotCount);
    ASSERT_TRUE(SaveProgressSlot(p, 0, list));
  });
  auto bytes = testkit::ReadFile(root / "user_data/story/Story01.dat");
  recordSize = bytes.size();
  bytes.insert(bytes.end(), 16, 0x5A);
  testkit::WriteFile(root / "user_data/story/Story01.dat", bytes);

  constexpr int kScene = 150;
  KeyPlan plan;
  plan.At(60).Press("DOWN").Press("Z", 20).Press("Z", kScene);                // continue from slot 1
  plan.Press("X", kScene).Press("Z", 20).Press("Z").Press("UP").Press("Z", 30);  // save on slot 1
  const auto results = e2e::RunAll({e2e::DemoRun(root, plan.Text(), plan.Frame())}, 1);
  e2e::ExpectCleanScriptedRun(root, results[0]);
  EXPECT_TRUE(e2e::ReportHas(root, "16 バイトは読みませんでした"));
  EXPECT_EQ(testkit::ReadFile(root / "user_data/story/Story01.dat").size(), recordSize);
  ProgressData back;
  ASSERT_TRUE(e2e::LoadStorySlot(root, "Story01.dat", back));
  EXPECT_EQ(back.m_nScore, 1234);
  EXPECT_EQ(back.m_nMapX, 5);
  EXPECT_EQ(back.m_nMapY, 7);
  EXPECT_EQ(back.m_vecCleared.At(1), 1);
}

// A list count of a file read at start-up that is negative (the world map's
// chip count) refuses the file with the same line as a count larger than the
// file: the start ends, naming the file.
TEST(DamagedFiles, ANegativeListCountIsRefusedLikeOneTheFileCannotHold) {
  // Version, N, eight numbers, S, the name "ワールド" (8 bytes and its NUL), the picture file "".
  constexpr std::size_t kChipCount = 4 + 4 + 32 + 4 + 4 + 9 + 4;
  const std::int32_t counts[] = {-1, 0x7FFFFFFF};
  testkit::ScratchDir dir;
  std::vector<e2e::Run> runs;
  for (std::int32_t count : counts) {
    const fs::path root = dir / std::to_string(count);
    WriteProject(root);
    e2e::PatchInt(root / "data/WorldMap.dat", kChipCount, 2, count);
    runs.push_back(e2e::PlayerRun(root, "", 60));
  }
  const auto results = e2e::RunAll(runs, 2);
  std::vector<std::string> refusals;
  for (std::size_t i = 0; i < std::size(counts); ++i) {
    SCOPED_TRACE(counts[i]);
    const fs::path root = dir / std::to_string(counts[i]);
    ASSERT_TRUE(results[i].exited) << e2e::Describe(results[i]);
    EXPECT_EQ(results[i].exitCode, 1);
    const auto report = e2e::ReportLinesOf(root);
    std::string refusal;
    for (const auto& l : report)
      if (l.find("data\\WorldMap.dat の読み込みに失敗しました！ (damaged file:") != std::string::npos)
        refusal = l;
    EXPECT_NE(refusal, "") << "no line refuses the world map";
    EXPECT_TRUE(e2e::AnyLineHas(report, "data\\WorldMap.dat のロードに失敗！"));
    EXPECT_NE(RefusalOf(report), "");
    refusals.push_back(refusal);
  }
  EXPECT_EQ(refusals[0], refusals[1]);
}
