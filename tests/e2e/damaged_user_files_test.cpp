// Damaged files of the player's own ("user_data") through the whole program:
// every kind of file the player reads, cut short, with an absurd count and
// with a flipped bit in its version word, in a copy of the demo that a
// headless run reads (at start-up, or from the title's lists). Every damage
// of one file ends the same way (status, refusal line, frames played), a
// report line names the file, a start that ends says "start-up refused:",
// and the damaged file is still there byte for byte afterwards: nothing the
// run saves by itself (at shutdown, on closing) replaces it.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "input/input_device.h"
#include "platform/fs.h"
#include "progress/progress_data.h"
#include "progress/ranking.h"
#include "progress/replay.h"
#include "progress/save_slots.h"
#include "progress/stage_adapters.h"
#include "project/user_options.h"
#include "shell/boot_records.h"
#include "tests/support/player_runs.h"
#include "tests/support/stage_builder.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using e2e::KeyPlan;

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

}  // namespace

TEST(DamagedUserFiles, EveryDamageOfOneFileEndsTheSameWayAndKeepsTheFile) {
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
