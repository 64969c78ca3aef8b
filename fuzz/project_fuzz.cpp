// The project's own files on hostile bytes: the ten database lists,
// "data\System.dat", "data\WorldMap.dat" and the player's option records.
// The first input byte picks the file kind (and whether carriage returns are
// stripped); the rest is read as that file as it stands, and is also taken
// as patches to a file of that kind written by our own writers (pairs of a
// 16-bit offset and a 32-bit value), so the fuzzer reaches the nested
// records and the version upgrades from its first input.
#include <cstdint>
#include <functional>
#include <vector>

#include "core/record.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/seed_patch.h"
#include "project/project_database.h"
#include "project/system_data.h"
#include "project/user_options.h"
#include "project/world_map.h"
#include "tests/support/project_builder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Opens bytes as a record file the way DataRecord::OpenRead does: a version
// word, refused when newer than this system.
RecordFilePtr OpenBytes(const Bytes& bytes, const char* name) {
  auto f = RecordFile::FromBytes(bytes, name);
  std::int32_t version = 0;
  if (!f->ReadInt32(version)) return nullptr;
  if (static_cast<std::uint32_t>(version) > static_cast<std::uint32_t>(RecordVersion)) return nullptr;
  g_nFileVersion = version;
  return f;
}

template <class T>
T KindOne() {
  T e;
  e.m_nKind = 1;
  return e;
}

// The database file `index` into db, as the start-up loader reads it.
void ReadDatabaseFile(int index, const Bytes& bytes, ProjectDatabase& db) {
  RecordFilePtr f = OpenBytes(bytes, g_DatabaseFilePaths[index]);
  if (!f) return;
  auto read = [&](auto& list, const auto& def) {
    ReadDatabaseList(*f, list, def);
    if (g_bStripCr) {
      for (auto& e : list) e.StripCr();
    }
  };
  switch (index) {
    case 0: read(db.m_vecAnimeSet, AnimeSet()); break;
    case 1: read(db.m_vecAnime, AnimeSetSlot()); break;
    case 2: read(db.m_vecBmpCharaExc, Bmp_CharaExc()); break;
    case 3: read(db.m_vecSwordType, SwordType()); break;
    case 4: read(db.m_vecEffect, Effect()); break;
    case 5: read(db.m_vecCharaEffect, KindOne<CharaEffect>()); break;
    case 6: read(db.m_vecScrEffect, KindOne<ScrEffect>()); break;
    case 7: read(db.m_vecPicture, Picture()); break;
    case 8: read(db.m_vecSound, Sound()); break;
    default: read(db.m_vecBgm, Bgm()); break;
  }
  if (!f->Ok()) return;
  db.ResetEffectPlaceholders();
  BuildProjectTables(db);
}

template <class R>
void ReadRecord(const Bytes& bytes, const char* name) {
  R record;
  RecordFilePtr f = OpenBytes(bytes, name);
  if (f) record.Read(*f);
}

void ReadWorldMap(const Bytes& bytes) {
  WorldMapData map;
  RecordFilePtr f = OpenBytes(bytes, kWorldMapPath);
  if (!f) return;
  map.Read(*f);
  map.Validate();
  map.FindPointAt({map.m_nStartX, map.m_nStartY});
  map.FindStageEntryByFileName("Stage01.", 0, 0, 0);
}

// File kinds, by the first input byte. System.dat, the reader with the most
// version steps, takes the kind of the seeded driver's version-headed inputs
// (first byte 0xE0).
constexpr int kKinds = 15;
constexpr int kWorldMapKind = 10;
constexpr int kOptionKind = 11;
constexpr int kReplaySelectKind = 12;
constexpr int kFreeStageKind = 13;
constexpr int kSystemKind = 14;

void ReadKind(int kind, const Bytes& bytes) {
  if (kind < kDatabaseFileCount) {
    ProjectDatabase db;
    ReadDatabaseFile(kind, bytes, db);
    return;
  }
  switch (kind) {
    case kWorldMapKind: ReadWorldMap(bytes); break;
    case kOptionKind: ReadRecord<UserOptions>(bytes, kOptionPath); break;
    case kReplaySelectKind: ReadRecord<ReplaySelectData>(bytes, kReplaySelectPath); break;
    case kFreeStageKind: ReadRecord<FreeStageData>(bytes, kFreeStagePath); break;
    default: ReadRecord<SystemData>(bytes, kSystemDataPath); break;
  }
}

Bytes Written(const std::function<void(RecordFile&)>& write) {
  auto f = RecordFile::ForWriting("seed");
  f->WriteInt32(RecordVersion);
  write(*f);
  return f->Bytes();
}

// One valid file of every kind, from our writers.
const std::vector<Bytes>& Seeds() {
  static const std::vector<Bytes> seeds = [] {
    std::vector<Bytes> out(kKinds);
    ProjectDatabase db = testkit::MinimalDatabase();
    db.m_vecSwordType.At(0).m_vecFrames.resize(2);
    auto list = [](auto& l) { return Written([&](RecordFile& f) { project_io::WriteRecordList(f, l); }); };
    out[0] = list(db.m_vecAnimeSet);
    out[1] = list(db.m_vecAnime);
    out[2] = list(db.m_vecBmpCharaExc);
    out[3] = list(db.m_vecSwordType);
    out[4] = list(db.m_vecEffect);
    out[5] = list(db.m_vecCharaEffect);
    out[6] = list(db.m_vecScrEffect);
    out[7] = list(db.m_vecPicture);
    out[8] = list(db.m_vecSound);
    out[9] = list(db.m_vecBgm);
    WorldMapData map = testkit::MinimalWorldMap();
    out[kWorldMapKind] = Written([&](RecordFile& f) { map.Write(f); });
    UserOptions options;
    options.m_strRankingName = "ABC";
    out[kOptionKind] = Written([&](RecordFile& f) { options.Write(f); });
    ReplaySelectData replay;
    replay.m_strFileName = "user_data\\rcdx\\a.rcdx_992";
    out[kReplaySelectKind] = Written([&](RecordFile& f) { replay.Write(f); });
    FreeStageData free;
    free.m_strFileName = "Stage01.levx";
    out[kFreeStageKind] = Written([&](RecordFile& f) { free.Write(f); });
    SystemData sys;
    sys.m_strTitle = "Game";
    out[kSystemKind] = Written([&](RecordFile& f) { sys.Write(f); });
    return out;
  }();
  return seeds;
}

}  // namespace

std::vector<fuzzkit::Seed> fuzzkit::TargetSeeds() {
  fuzzkit::Init();
  return fuzzkit::KindSeeds({"AnimeSet", "Anime", "Bmp_CharaExc", "SwordType", "Effect", "CharaEffect", "ScrEffect",
                             "Picture", "Sound", "Bgm", "WorldMap", "Option", "ReplaySelect", "FreeStage", "System"},
                            Seeds());
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzkit::Init();
  if (size == 0) return 0;
  const int kind = data[0] % kKinds;
  const std::int32_t stripCr = g_bStripCr;
  g_bStripCr = (data[0] & 0x80) ? 0 : 1;
  ++data;
  --size;

  ReadKind(kind, Bytes(data, data + size));

  const Bytes patched = fuzzkit::PatchWords(Seeds()[static_cast<std::size_t>(kind)], data, size);
  ReadKind(kind, patched);

  g_bStripCr = stripCr;
  fuzzkit::Reset();
  return 0;
}
