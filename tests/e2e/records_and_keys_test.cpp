// Whole-program runs of the demo on the player's records and replay keys,
// headless with scripted keys (and dialogs answered by a UI script): F1 and
// F2 as the project and the stage allow them, through the replay-save
// question or the file dialog, never in playback; stage files counting
// their settings either way; a slot with bytes after its record; a world
// map naming its stages with their folder; a save killed in its write
// window; the 8-bit colour option at start-up; MIDI tunes with running
// status after meta events; a dialog over the game in a real window.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <signal.h>

#include "platform/fs.h"
#include "progress/progress_data.h"
#include "progress/project_settings.h"
#include "progress/save_slots.h"
#include "progress/stage_adapters.h"
#include "project/system_data.h"
#include "project/user_options.h"
#include "project/world_map.h"
#include "tests/support/player_runs.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"
#include "ui/dialog.h"

namespace fs = std::filesystem;
using e2e::Frame;
using e2e::KeyPlan;
using shelltest::ProcessResult;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;
const char* const kStage = "data/levx/Stage01.levx";
const char* const kStageFile = "data/levx/Stage01.levx_001";

// Runs f with the work root at root and the demo's project settings.
template <class F>
void AtRoot(const fs::path& root, F f) {
  FrontProjectSettings settings;
  settings.mapWidth = 20;
  settings.mapHeight = 15;
  settings.challengeCount = 2;
  SetFrontProjectSettings(settings);
  // Records carry whole character definitions, as the player writes them.
  UseCharaDefForCarriedCharacters();
  const fs::path previous = platform::WorkRoot();
  platform::SetWorkRoot(root);
  f();
  platform::SetWorkRoot(previous);
  SetFrontProjectSettings(FrontProjectSettings{});
}

using e2e::AddIniLines;

// An int32 of a copy's file replaced (after checking what it held).
void PatchInt(const fs::path& file, std::size_t offset, std::int32_t expected, std::int32_t value) {
  auto bytes = testkit::ReadFile(file);
  ASSERT_GE(bytes.size(), offset + 4);
  std::int32_t held = 0;
  std::memcpy(&held, bytes.data() + offset, 4);
  ASSERT_EQ(held, expected) << file << " at " << offset;
  std::memcpy(bytes.data() + offset, &value, 4);
  e2e::ReplaceFile(file, bytes);
}

// A stage file starts with its version and the settings count; the stage's
// replay permission is the 32nd numeric setting, after 30 ints and a double.
constexpr std::size_t kSettingsCountOffset = 4;
constexpr std::size_t kReplayPermissionOffset = 8 + 30 * 4 + 8;

bool ReportHas(const fs::path& root, const std::string& part) {
  for (const auto& l : e2e::ReportLinesOf(root))
    if (l.find(part) != std::string::npos) return true;
  return false;
}

// A headless run (unpaced) of `frames` frames with the keys and, when given, the UI
// script; it logs the sounds asked for and dumps its last frame.
e2e::Run PlayerRun(const fs::path& root, const std::string& keys, int frames, const std::string& uiScript = "",
                      const std::vector<std::string>& extraArgs = {}) {
  testkit::WriteText(root / "keys.txt", keys);
  testkit::WriteText(root / "ui.txt", uiScript);
  std::vector<std::string> args = {kPlayer, "-C", root.string(), "--headless", "--unpaced", "--frames", std::to_string(frames),
                                   "--keys", (root / "keys.txt").string(), "--dump-frame", (root / "last.bmp").string()};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  return {args,
          {e2e::RuntimeEnv(root), "MORVANE_SOUND_LOG=" + (root / "sounds.txt").string(),
           "MORVANE_UI_SCRIPT=" + (root / "ui.txt").string()},
          600000};
}

// Every run ended by its frame count, with no checked-index or loading
// fault and no dialog the script did not expect.
void ExpectCleanRun(const fs::path& root, const ProcessResult& r) {
  e2e::ExpectCleanRun(root, r);
  EXPECT_FALSE(ReportHas(root, "UI script")) << root.filename() << ": a dialog the script did not expect";
}

// F1 held from frame 120 for 130 frames of a test play of stage 1.
const char* const kHoldF1 = "1\n120 F1\n250\n";
constexpr int kHoldFrames = 300;

}  // namespace

// A stage file whose settings block counts one entry per array element (99)
// plays like the same file counting one per registered run (72).
TEST(ProgressFiles, StageCountingItsSettingsPerElementPlaysTheSame) {
  testkit::ScratchDir dir;
  const e2e::StagePlay* play = e2e::FindStagePlay(kStage);
  ASSERT_NE(play, nullptr);
  const std::string keys = e2e::StageClearKeys(*play, 0);
  const int frames = e2e::StageClearEnd(*play);
  const fs::path runs = dir / "runs", elements = dir / "elements";
  e2e::CopyDemo(runs);
  e2e::CopyDemo(elements);
  PatchInt(elements / kStageFile, kSettingsCountOffset, 72, 99);
  const auto results =
      e2e::RunAll({PlayerRun(runs, keys, frames, "", {kStage}), PlayerRun(elements, keys, frames, "", {kStage})}, 2);
  ExpectCleanRun(runs, results[0]);
  ExpectCleanRun(elements, results[1]);
  Frame frame;
  ASSERT_TRUE(e2e::LoadFrame(elements / "last.bmp", frame));
  EXPECT_TRUE(e2e::ShowsClear(frame)) << "the stage was not cleared";
  EXPECT_TRUE(testkit::ReadFile(runs / "last.bmp") == testkit::ReadFile(elements / "last.bmp"))
      << "the two counts played differently";
}

// A story slot with 16 bytes after its record: the slot list shows it,
// continue loads it, and the map menu's save writes it back whole (and
// without the bytes).
TEST(ProgressFiles, SlotWithBytesAfterItsRecordLoads) {
  testkit::ScratchDir dir;
  const fs::path root = dir / "game";
  e2e::CopyDemo(root);
  fs::create_directories(root / "user_data/story");
  std::size_t recordSize = 0;
  AtRoot(root, [&] {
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
  const auto results = e2e::RunAll({PlayerRun(root, plan.Text(), plan.Frame())}, 1);
  ExpectCleanRun(root, results[0]);
  EXPECT_TRUE(ReportHas(root, "16 バイトは読みませんでした"));
  EXPECT_EQ(testkit::ReadFile(root / "user_data/story/Story01.dat").size(), recordSize);
  ProgressData back;
  ASSERT_TRUE(e2e::LoadStorySlot(root, "Story01.dat", back));
  EXPECT_EQ(back.m_nScore, 1234);
  EXPECT_EQ(back.m_nMapX, 5);
  EXPECT_EQ(back.m_nMapY, 7);
  EXPECT_EQ(back.m_vecCleared.At(1), 1);
}

