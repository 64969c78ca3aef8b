/*
 * Holds the process's single database, loads and saves its ten lists from fixed paths in one
 * order, answers the stage data model's size questions, and builds the frame tables and reverse
 * lists. SetDatabaseSizes is called only after all ten lists load. BuildProjectTables reads the
 * lists as they stand when it is called.
 */
#include "project/project_database.h"

#include "core/numeric.h"
#include "core/report.h"

ProjectDatabase g_ProjectDatabase;
FrameTable g_AnimeFrameTable;
FrameTable g_EffectFrameTable;
CheckedArray<CharaEffect> g_CharaEffectReverseList;
CheckedArray<ScrEffect> g_ScrEffectReverseList;

// Index i is the file of the i-th list in both LoadProjectDatabase and SaveProjectDatabase, so any
// reordering here must follow the order of the calls there.
const char* const g_DatabaseFilePaths[kDatabaseFileCount] = {
    "data\\database\\AnimeSet.dat",    "data\\database\\Anime.dat",       "data\\database\\Bmp_CharaExc.dat",
    "data\\database\\SwordType.dat",   "data\\database\\Effect.dat",      "data\\database\\CharaEffect.dat",
    "data\\database\\ScrEffect.dat",   "data\\database\\Picture.dat",     "data\\database\\Sound.dat",
    "data\\database\\Bgm.dat"};

ProjectDatabase::ProjectDatabase() {
  RegisterFields(RecordVersion);
  SetDefaults();
}

namespace {

// Clearing first makes each of the n entries a fresh default instead of keeping old ones.
template <class T>
void Refill(CheckedArray<T>& list, int n) {
  list.clear();
  list.resize(static_cast<std::size_t>(n));
}

}  // namespace

void ProjectDatabase::SetDefaults() {
  Clear();
  // Every list starts non-empty. ResetEffectPlaceholders relies on this, and it survives loading
  // because a stored count of 0 or less keeps the list.
  Refill(m_vecAnimeSet, 1);
  Refill(m_vecAnime, 2);
  m_vecAnime.At(0).m_strName = "なし";
  m_vecAnime.At(1).m_strName = "アクションA";
  Refill(m_vecBmpCharaExc, 2);
  Refill(m_vecSwordType, 1);
  Refill(m_vecEffect, 2);
  Refill(m_vecCharaEffect, 2);
  Refill(m_vecScrEffect, 2);
  Refill(m_vecPicture, 2);
  Refill(m_vecSound, 2);
  Refill(m_vecBgm, 2);
}

void ProjectDatabase::ResetEffectPlaceholders() {
  m_vecCharaEffect.At(0).m_nKind = 0;
  m_vecScrEffect.At(0).m_nKind = 0;
}

int ProjectDatabase::SwordFrameCount(int swordType) const {
  // An out-of-range sword type or frame gives 0 rather than an error, for example type 5 of a
  // three-type list.
  if (swordType < 0 || swordType >= m_vecSwordType.Count()) return 0;
  return m_vecSwordType[static_cast<std::size_t>(swordType)].m_vecFrames.Count();
}

int ProjectDatabase::SwordFrameTime(int swordType, int frame) const {
  if (swordType < 0 || swordType >= m_vecSwordType.Count()) return 0;
  const auto& frames = m_vecSwordType[static_cast<std::size_t>(swordType)].m_vecFrames;
  if (frame < 0 || frame >= frames.Count()) return 0;
  return frames[static_cast<std::size_t>(frame)].m_nTime;
}

namespace {

// One file: open, read the list, strip carriage returns, close. False after
// reporting the failure.
template <class T>
bool LoadOne(const char* path, CheckedArray<T>& list, const T& defaultElement, std::int32_t* fileVersion) {
  RecordFilePtr f = DataRecord::OpenRead(path);
  if (!f) {
    DataRecord::ReportLoadFailure(path);
    return false;
  }
  // Copied out for the caller's check, which needs the sword file's own version.
  if (fileVersion) *fileVersion = g_nFileVersion;
  ReadDatabaseList(*f, list, defaultElement);
  if (g_bStripCr) {
    for (auto& e : list) e.StripCr();
  }
  // A failing close also counts as a load failure and is reported under the same path.
  if (!DataRecord::CloseFile(f)) {
    DataRecord::ReportLoadFailure(path);
    return false;
  }
  return true;
}

// Lists of character and screen effects grow with zeroed entries of kind 1.
template <class T>
T ZeroedKindOne() {
  T e;
  e.m_nKind = 1;
  return e;
}

}  // namespace

bool LoadProjectDatabase(ProjectDatabase& db) {
  const char* const* path = g_DatabaseFilePaths;
  if (!LoadOne(path[0], db.m_vecAnimeSet, AnimeSet(), nullptr)) return false;
  if (!LoadOne(path[1], db.m_vecAnime, AnimeSetSlot(), nullptr)) return false;
  if (!LoadOne(path[2], db.m_vecBmpCharaExc, Bmp_CharaExc(), nullptr)) return false;
  std::int32_t swordVersion = 0;
  if (!LoadOne(path[3], db.m_vecSwordType, SwordType(), &swordVersion)) return false;
  // Lists before 828 held at most 128 swords; anything past that is dropped.
  if (swordVersion < 828 && db.m_vecSwordType.size() > 128) {
    // For example, a version 827 file with 200 swords keeps entries 0 to 127.
    db.m_vecSwordType.erase(db.m_vecSwordType.begin() + 128, db.m_vecSwordType.end());
  }
  if (!LoadOne(path[4], db.m_vecEffect, Effect(), nullptr)) return false;
  if (!LoadOne(path[5], db.m_vecCharaEffect, ZeroedKindOne<CharaEffect>(), nullptr)) return false;
  if (!LoadOne(path[6], db.m_vecScrEffect, ZeroedKindOne<ScrEffect>(), nullptr)) return false;
  if (!LoadOne(path[7], db.m_vecPicture, Picture(), nullptr)) return false;
  if (!LoadOne(path[8], db.m_vecSound, Sound(), nullptr)) return false;
  if (!LoadOne(path[9], db.m_vecBgm, Bgm(), nullptr)) return false;
  // Forces entry 0 of both effect lists back to kind 0, whatever the files stored there.
  db.ResetEffectPlaceholders();
  // From here on the stage data model checks its references against these lists.
  SetDatabaseSizes(&db);
  return true;
}

bool SaveProjectDatabase(ProjectDatabase& db) {
  const char* const* path = g_DatabaseFilePaths;
  // The && chain stops at the first file that fails, leaving earlier files written and later ones
  // untouched.
  return SaveDatabaseList(path[0], db.m_vecAnimeSet) && SaveDatabaseList(path[1], db.m_vecAnime) &&
         SaveDatabaseList(path[2], db.m_vecBmpCharaExc) && SaveDatabaseList(path[3], db.m_vecSwordType) &&
         SaveDatabaseList(path[4], db.m_vecEffect) && SaveDatabaseList(path[5], db.m_vecCharaEffect) &&
         SaveDatabaseList(path[6], db.m_vecScrEffect) && SaveDatabaseList(path[7], db.m_vecPicture) &&
         SaveDatabaseList(path[8], db.m_vecSound) && SaveDatabaseList(path[9], db.m_vecBgm);
}

void BuildAnimeFrameTables(FrameTable& table, const ProjectDatabase& db) {
  table.clear();
  table.resize(db.m_vecAnime.size());
  for (int i = 0; i < db.m_vecAnime.Count(); ++i) {
    const auto& frames = db.m_vecAnime.At(i).m_vecFrames;
    FrameSequence& seq = table.At(i);
    seq.resize(frames.size() + 1);
    // Entry 0 is locked from its first step. In other entries the lock turns on at the first frame
    // with m_bLockStart and stays on, so flags 0, 1, 0 give locks 0, 1, 1.
    int lock = (i == 0) ? 1 : 0;
    for (int j = 0; j < frames.Count(); ++j) {
      const AnimeSetItem& fr = frames.At(j);
      if (fr.m_bLockStart != 0) lock = 1;
      // Entry 0's steps last no time; other times are multiplied by 6, so 5 tenths last 30 frames.
      seq.At(j) = {fr.m_nCell, i == 0 ? 0 : MulWrap32(fr.m_nTime, 6), lock};
    }
    // One extra step closes the sequence: entry 0 loops, locked, and every other entry ends.
    seq.At(frames.Count()) = (i == 0) ? FrameStep{kFrameLoop, 0, 1} : FrameStep{kFrameEnd, 0, 0};
  }
}

void BuildEffectFrameTables(FrameTable& table, const ProjectDatabase& db) {
  table.clear();
  table.resize(db.m_vecEffect.size());
  for (int i = 0; i < db.m_vecEffect.Count(); ++i) {
    const auto& frames = db.m_vecEffect.At(i).m_vecFrames;
    FrameSequence& seq = table.At(i);
    seq.resize(frames.size() + 1);
    for (int j = 0; j < frames.Count(); ++j) {
      const FrameRecord& fr = frames.At(j);
      // Unlike animations, only entry 0 is locked, on every step.
      seq.At(j) = {fr.m_nCell, i == 0 ? 0 : MulWrap32(fr.m_nTime, 6), i == 0 ? 1 : 0};
    }
    seq.At(frames.Count()) = (i == 0) ? FrameStep{kFrameLoop, 0, 1} : FrameStep{kFrameEnd, 0, 0};
  }
}

void CopyEffectReverseLists(const ProjectDatabase& db) {
  g_CharaEffectReverseList.Assign(db.m_vecCharaEffect);
  g_ScrEffectReverseList.Assign(db.m_vecScrEffect);
}

void BuildProjectTables(const ProjectDatabase& db) {
  CopyEffectReverseLists(db);
  // The reverse lists are copied first, then both frame tables are rebuilt from scratch, so a
  // second call gives the same tables.
  BuildAnimeFrameTables(g_AnimeFrameTable, db);
  BuildEffectFrameTables(g_EffectFrameTable, db);
}
