// The front end's files on hostile bytes: a story save slot, the challenge
// file, a ranking file and a replay file (with a real stage and a carried
// character). The records are set up as the running player sets them up: the
// bundled demo project is written by our own writers and its database,
// system data and world map are loaded by the player's own loaders, which
// give the database sizes and the project settings the records check
// against; carried characters keep the definition the player gives them.
// The first input byte picks the kind; the rest is loaded through the front
// end's own loaders as that file as it stands, and is also taken as patches
// to a file of that kind written by our own writers (pairs of a 16-bit
// offset and a 32-bit value). A loaded replay is played through for a
// bounded number of frames.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "core/record.h"
#include "core/report.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/seed_patch.h"
#include "platform/fs.h"
#include "project/project_database.h"
#include "project/system_data.h"
#include "project/world_map.h"
#include "shell/scene_factory.h"
#include "progress/progress_data.h"
#include "progress/project_settings.h"
#include "progress/ranking.h"
#include "progress/replay.h"
#include "progress/save_slots.h"
#include "progress/stage_adapters.h"
#include "progress/user_paths.h"
#include "stagedata/stage_context.h"
#include "stagedata/stage_record.h"
#include "tools/make_demo_project/demo_project.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kKinds = 4;
enum Kind { kStorySlot = 0, kChallenge = 1, kRanking = 2, kReplay = 3 };

const char* const kReplayPath = "user_data\\rcdx\\fuzz.rcdx_992";
const char* const kStageName = "Stage01.";

std::string RankingPath() {
  std::string path;
  BuildRankingPath(path, 2, kStageName, 0, 0, 0);
  return path;
}

std::string PathOf(int kind) {
  switch (kind) {
    case kStorySlot: return SaveSlotFileName(0);
    case kChallenge: return UserDataPath(UserPath::ChallengeFile);
    case kRanking: return RankingPath();
    default: return kReplayPath;
  }
}

// Writes the bytes where the loader looks for the file of that kind.
void Place(int kind, const Bytes& bytes) {
  auto real = platform::ResolvePath(PathOf(kind), platform::PathOrigin::User);
  if (!real) std::abort();
  std::filesystem::create_directories(real->parent_path());
  // A new file each time: truncating one in place makes some file systems
  // flush it to disk on close, which would dominate the run.
  std::error_code ec;
  std::filesystem::remove(*real, ec);
  std::ofstream out(*real, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void Load(int kind, const Bytes& bytes) {
  Place(kind, bytes);
  switch (kind) {
    case kStorySlot: {
      ProgressData p;
      LoadProgressSlot(p, 0);
      break;
    }
    case kChallenge: {
      ProgressData p;
      LoadChallengeProgress(p);
      break;
    }
    case kRanking: {
      RankingFile r;
      if (LoadRankingFile(r, 2, kStageName, 0, 0, 0)) {
        for (int l = 0; l < r.m_vecLists.Count(); ++l) r.m_vecLists.At(l).FindInsertPosition(100);
      }
      break;
    }
    default: {
      StageRecord working, asLoaded;
      StageRecordReplayPart part(working, asLoaded);
      ReplayRecord replay;
      ProgressData progress;
      if (LoadReplayFile(kReplayPath, replay, part, progress)) {
        std::int16_t keys[2] = {};
        for (int frame = 0; frame < 2000 && replay.PlayFrame(keys) == 0; ++frame) {
        }
        for (int i = 0; i < 2000 && replay.PopValue() != 0; ++i) {
        }
      }
      break;
    }
  }
}

Bytes Written(const std::function<void(RecordFile&)>& write) {
  auto f = RecordFile::ForWriting("seed");
  f->WriteInt32(RecordVersion);
  write(*f);
  return f->Bytes();
}

// The player's set-up of the records, once: the demo project in the scratch
// folder, loaded as start-up loads it (the database sets the sizes the
// records check against), and the project settings the front end takes
// from the system data and the world map.
void SetUp() {
  static const bool done = [] {
    std::string error;
    if (!demo::WriteDemoProject(&error)) {
      std::fprintf(stderr, "demo project not written: %s\n", error.c_str());
      std::abort();
    }
    if (!LoadProjectDatabase() || !g_SystemData.Load(kSystemDataPath) || !LoadWorldMapData(kWorldMapPath)) std::abort();
    SetFrontProjectSettings(ProjectSettingsOf(g_SystemData, g_WorldMapData));
    return true;
  }();
  (void)done;
}

// The demo's first stage, as the stage loader reads it.
StageRecord DemoStage() {
  StageRecord stage;
  if (!stage.Load("data\\levx\\Stage01.levx_001")) std::abort();
  return stage;
}

ProgressData SeedProgress() {
  ProgressData p;
  ResetProgress(p, g_SystemData.m_nChallengeCount);
  p.m_nMapX = 5;
  p.m_nMapY = 6;
  p.m_nCarryStored = 1;
  p.m_vecCarryFlags.assign(kCarryOverItems, 1);
  // A carried character, with the definition the player's records make.
  p.m_vecCharas.resize(1);
  p.RecordStageScore("Stage01.", "Stage01.", 0, 0, 0, 900);
  if (p.m_vecChallenges.Count() > 0) p.m_vecChallenges.At(0).m_nCleared = 1;
  p.m_vecCleared.assign(3, 1);
  p.m_vecCommon.assign(4, 7);
  p.m_vecCommonBackup.assign(2, 3);
  return p;
}

// One valid file of every kind, from our writers.
const std::vector<Bytes>& Seeds() {
  static const std::vector<Bytes> seeds = [] {
    std::vector<Bytes> out(kKinds);
    StageRecord stage = DemoStage();
    ProgressData progress = SeedProgress();
    out[kStorySlot] = Written([&](RecordFile& f) { progress.Write(f); });
    out[kChallenge] = out[kStorySlot];
    RankingFile ranking;
    ranking.Reset();
    ranking.m_vecLists.At(0).Insert("ABC", 5000);
    ranking.m_vecLists.At(2).Insert("xyz", 300);
    out[kRanking] = Written([&](RecordFile& f) { ranking.Write(f); });
    ReplayRecord replay;
    replay.m_nSeed = 77;
    replay.m_nCleared = 1;
    const std::int16_t frames[5][2] = {{0, 0}, {0, 2}, {1, 2}, {1, 2}, {1, 0}};
    for (const auto& k : frames) replay.RecordFrame(k);
    replay.PushValue(2);
    WorkingStage() = stage;
    StageRecord asLoaded = stage;
    StageRecordReplayPart part(WorkingStage(), asLoaded);
    out[kReplay] = Written([&](RecordFile& f) {
      part.WriteForReplay(f);
      replay.Write(f);
      progress.Write(f);
    });
    return out;
  }();
  return seeds;
}

}  // namespace

std::vector<fuzzkit::Seed> fuzzkit::TargetSeeds() {
  fuzzkit::Init();
  SetUp();
  return fuzzkit::KindSeeds({"story_slot", "challenge", "ranking", "replay"}, Seeds());
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzkit::Init();
  // Keeps the report from growing without bound (removed first: see Place).
  std::error_code ec;
  std::filesystem::remove(platform::WorkRoot() / "Report_Game.txt", ec);
  ReportCreate("Report_Game.txt");
  SetUp();
  if (size == 0) return 0;
  const int kind = data[0] % kKinds;
  ++data;
  --size;

  Load(kind, Bytes(data, data + size));

  const Bytes patched = fuzzkit::PatchWords(Seeds()[static_cast<std::size_t>(kind)], data, size);
  Load(kind, patched);
  fuzzkit::Reset();
  return 0;
}
