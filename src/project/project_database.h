// The project database: ten lists of named entries that everything else
// refers to by position, each read from its own file in "data\database\"
// at start-up, and the run-time tables built from them afterwards.
#pragma once
#include <cstdint>
#include <string>

#include "core/record.h"
#include "project/anime_records.h"
#include "project/effect_records.h"
#include "project/media_records.h"
#include "project/record_lists.h"
#include "project/sword_records.h"
#include "stagedata/database_sizes.h"

class ProjectDatabase : public DataRecord, public DatabaseSizes {
 public:
  ProjectDatabase();
  // Never read or written as one record: it registers nothing.
  void RegisterFields(int version) override { ClearFieldTables(); }

  // The factory contents of all ten lists.
  void SetDefaults();
  // Entry 0 of the character-effect and screen-effect lists means "no effect".
  void ResetEffectPlaceholders();

  // DatabaseSizes: what the stage data model asks when it checks references.
  int AnimeCount() const override { return m_vecAnime.Count(); }
  int AnimeSetCount() const override { return m_vecAnimeSet.Count(); }
  int CharaBitmapCount() const override { return m_vecBmpCharaExc.Count(); }
  int SwordTypeCount() const override { return m_vecSwordType.Count(); }
  int SwordFrameCount(int swordType) const override;
  int SwordFrameTime(int swordType, int frame) const override;
  int EffectCount() const override { return m_vecEffect.Count(); }
  int CharaEffectCount() const override { return m_vecCharaEffect.Count(); }
  int ScreenEffectCount() const override { return m_vecScrEffect.Count(); }
  int PictureCount() const override { return m_vecPicture.Count(); }
  int SoundCount() const override { return m_vecSound.Count(); }
  int BgmCount() const override { return m_vecBgm.Count(); }

  // In the order of loading.
  CheckedArray<AnimeSet> m_vecAnimeSet;
  CheckedArray<AnimeSetSlot> m_vecAnime;
  CheckedArray<Bmp_CharaExc> m_vecBmpCharaExc;
  CheckedArray<SwordType> m_vecSwordType;
  CheckedArray<Effect> m_vecEffect;
  CheckedArray<CharaEffect> m_vecCharaEffect;
  CheckedArray<ScrEffect> m_vecScrEffect;
  CheckedArray<Picture> m_vecPicture;
  CheckedArray<Sound> m_vecSound;
  CheckedArray<Bgm> m_vecBgm;
};

// The one project database of the process.
extern ProjectDatabase g_ProjectDatabase;

// The ten files, in the order of loading.
inline constexpr int kDatabaseFileCount = 10;
extern const char* const g_DatabaseFilePaths[kDatabaseFileCount];

// The list reader of one database file: an int32 count C, then C element
// bodies. A count of 0 or less keeps the list as it is; otherwise the list
// is made C long (existing elements kept, new ones copies of defaultElement)
// and every element is read over. False when the file is damaged.
template <class T>
bool ReadDatabaseList(RecordFile& f, CheckedArray<T>& list, const T& defaultElement) {
  std::int32_t c = 0;
  if (!f.ReadCountOrNone(c, project_io::kMinRecordBytes)) return false;
  if (c <= 0) return true;
  const auto n = static_cast<std::size_t>(c);
  if (list.size() > n) list.erase(list.begin() + static_cast<std::ptrdiff_t>(n), list.end());
  while (list.size() < n) list.push_back(defaultElement);
  for (auto& e : list) {
    e.Read(f);
    if (!f.Ok()) return false;
  }
  return true;
}

// The writer of one database file (the player never writes these; the demo
// project and the tests do). False when it could not be saved.
template <class T>
bool SaveDatabaseList(const char* path, CheckedArray<T>& list) {
  RecordFilePtr f = DataRecord::OpenWrite(path);
  if (!f) return false;
  project_io::WriteRecordList(*f, list);
  return DataRecord::CloseFile(f);
}

// Writes all ten files of a database to their paths.
bool SaveProjectDatabase(ProjectDatabase& db);

// Reads the ten files in order into the database. On the first file that
// cannot be opened, is newer or is damaged: reports it (naming its path) and
// returns false; lists read before keep their new contents. On success the
// database answers the stage data model's size questions.
bool LoadProjectDatabase(ProjectDatabase& db = g_ProjectDatabase);

// --- Run-time tables built once after loading ---------------------------

// One step of a frame sequence: a frame value (or a negative code in the
// terminator), its duration in frames, and whether it locks the sequence.
struct FrameStep {
  std::int32_t frame = 0;
  std::int32_t duration = 0;
  std::int32_t lock = 0;
};
using FrameSequence = CheckedArray<FrameStep>;
using FrameTable = CheckedArray<FrameSequence>;

// Sequence terminators: start again, or the end of the effect or animation.
inline constexpr std::int32_t kFrameLoop = -2;
inline constexpr std::int32_t kFrameEnd = -4;

extern FrameTable g_AnimeFrameTable;
extern FrameTable g_EffectFrameTable;
// Copies of the effect lists whose start and end values are exchanged while
// the reverse states are prepared.
extern CheckedArray<CharaEffect> g_CharaEffectReverseList;
extern CheckedArray<ScrEffect> g_ScrEffectReverseList;

void BuildAnimeFrameTables(FrameTable& table, const ProjectDatabase& db = g_ProjectDatabase);
void BuildEffectFrameTables(FrameTable& table, const ProjectDatabase& db = g_ProjectDatabase);

// Makes the reverse lists copies of the database's effect lists.
void CopyEffectReverseLists(const ProjectDatabase& db = g_ProjectDatabase);

// Start-up's work after a successful load, as far as the database goes:
// the reverse lists, then the animation and effect frame tables. The
// prepared effect states follow (InitCharaEffectStates / InitScrEffectStates).
void BuildProjectTables(const ProjectDatabase& db = g_ProjectDatabase);

// Sizes two prepared-state tables to the character-effect count (existing
// entries kept) and prepares each entry: prepare(state, entry, variant),
// variant 0 from the database list and 1 from the reverse list. The state
// type and its preparation belong to the effect players.
template <class State, class Prepare>
void InitCharaEffectStates(CheckedArray<State>& forward, CheckedArray<State>& reverse, Prepare prepare,
                           const ProjectDatabase& db = g_ProjectDatabase) {
  const auto n = db.m_vecCharaEffect.size();
  forward.resize(n);
  reverse.resize(n);
  for (int i = 0; i < static_cast<int>(n); ++i) {
    prepare(forward.At(i), i, 0);
    prepare(reverse.At(i), i, 1);
  }
}

// The same for screen effects; both tables start empty.
template <class State, class Prepare>
void InitScrEffectStates(CheckedArray<State>& forward, CheckedArray<State>& reverse, Prepare prepare,
                         const ProjectDatabase& db = g_ProjectDatabase) {
  const auto n = db.m_vecScrEffect.size();
  forward.clear();
  reverse.clear();
  forward.resize(n);
  reverse.resize(n);
  for (int i = 0; i < static_cast<int>(n); ++i) {
    prepare(forward.At(i), i, 0);
    prepare(reverse.At(i), i, 1);
  }
}
