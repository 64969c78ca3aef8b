/*
 * Reads, writes and updates the player's progress record. The scalar fields go through
 * DataRecord's registration tables, gated by file version, and the extras after them (the save
 * time, then carry flags, carried characters, stage best scores, challenges, cleared flags, common
 * values and their backup) are written in a fixed order that Read mirrors. ProgressCharaRecord
 * pairs five carry-over numbers with a CarriedDefinition from the installed factory. Read resets
 * everything, reads, fills in what older files lacked and calls Normalize, which clamps map
 * position, challenge count and ranking list to the front project settings; the other methods keep
 * best-score totals, common-value backups, per-character carry-over and ranking selection in line
 * with those settings.
 */
#include "progress/progress_data.h"

#include <algorithm>

#include "core/record_file.h"
#include "progress/number_format.h"
#include "progress/project_settings.h"
#include "project/system_data.h"

namespace {

// Upper bounds of the record lists a progress file may hold; far above what
// a project can produce, low enough that a damaged count cannot exhaust memory.
constexpr std::int32_t kMaxCarriedCharas = 1000;
constexpr std::int32_t kMaxStageScores = 100000;
constexpr std::int32_t kMaxChallenges = kMaxChallengeCount;
// 2^20 elements of 4 bytes each is at most 4 MiB for one vector.
constexpr std::int32_t kMaxIntVector = 1 << 20;

// Carry-over items kept in the record's own five numbers.
constexpr int kItemHp = 11, kItemSp = 12, kItemTime = 22, kItemLives = 23, kItemMusic = 24;

// An int32 vector: count, then the elements. A count of 0 or less keeps the
// vector as it is; otherwise it takes exactly the stored elements.
bool ReadIntVector(RecordFile& f, CheckedArray<std::int32_t>& v) {
  std::int32_t n = 0;
  if (!f.ReadCountOrNone(n, 4, kMaxIntVector)) return false;
  // A count of 0 or less leaves v untouched, so a stored empty vector keeps the defaults
  // ResetProgress set.
  if (n <= 0) return true;
  // Read into a fresh array and moved in only on success, so a short read leaves v as it was.
  CheckedArray<std::int32_t> values(static_cast<std::size_t>(n), 0);
  if (!f.ReadRaw(values.data(), static_cast<std::size_t>(n) * 4)) return false;
  v = std::move(values);
  return true;
}

void WriteIntVector(RecordFile& f, const CheckedArray<std::int32_t>& v) {
  f.WriteInt32(v.Count());
  if (!v.empty()) f.WriteRaw(v.data(), v.size() * 4);
}

// A record list: count, then each element's body and extras. The list takes
// exactly the stored elements; it grows as they are read, so a damaged
// count can only cost what the file's bytes pay for.
template <class R>
bool ReadRecordList(RecordFile& f, CheckedArray<R>& list, std::size_t minBytesEach, std::int32_t limit) {
  std::int32_t n = 0;
  if (!f.ReadCount(n, minBytesEach, limit)) return false;
  // The list is cleared only after the count has passed its checks.
  list.clear();
  for (std::int32_t i = 0; i < n; ++i) {
    list.emplace_back();
    list.back().Read(f);
    if (!f.Ok()) return false;
  }
  return true;
}

template <class R>
void WriteRecordList(RecordFile& f, CheckedArray<R>& list) {
  f.WriteInt32(list.Count());
  for (auto& r : list) r.Write(f);
}

// assign replaces the whole content, so the vector ends with exactly count copies of value,
// whatever it held before.
void ResizeFill(CheckedArray<std::int32_t>& v, int count, std::int32_t value) {
  v.assign(static_cast<std::size_t>(count), value);
}

}  // namespace

// --- ProgressCharaRecord

ProgressCharaRecord::ProgressCharaRecord() : m_pDef(MakeCarriedDefinition()) {
  RegisterFields(RecordVersion);
  Clear();
}

// The definition is cloned rather than shared, so copies of a record can differ; a source without
// one gets a fresh definition from the factory.
ProgressCharaRecord::ProgressCharaRecord(const ProgressCharaRecord& src)
    : DataRecord(src),
      m_nHp(src.m_nHp),
      m_nSp(src.m_nSp),
      m_nTime(src.m_nTime),
      m_nLives(src.m_nLives),
      m_nMusic(src.m_nMusic),
      m_pDef(src.m_pDef ? src.m_pDef->Clone() : MakeCarriedDefinition()) {}

ProgressCharaRecord& ProgressCharaRecord::operator=(const ProgressCharaRecord& src) {
  if (this == &src) return *this;
  DataRecord::operator=(src);
  m_nHp = src.m_nHp;
  m_nSp = src.m_nSp;
  m_nTime = src.m_nTime;
  m_nLives = src.m_nLives;
  m_nMusic = src.m_nMusic;
  m_pDef = src.m_pDef ? src.m_pDef->Clone() : MakeCarriedDefinition();
  return *this;
}

// Every version registers the same five numbers in this order.
void ProgressCharaRecord::RegisterFields(int) {
  ClearFieldTables();
  AddInt(&m_nHp);
  AddInt(&m_nSp);
  AddInt(&m_nTime);
  AddInt(&m_nLives);
  AddInt(&m_nMusic);
}

void ProgressCharaRecord::Read(RecordFile& f) {
  DataRecord::Read(f);
  // A damaged body stops before the definition, so no definition bytes are read from a wrong
  // position.
  if (!f.Ok()) return;
  // The definition body follows the five numbers in the file; one is made first if the record has
  // none.
  if (!m_pDef) m_pDef = MakeCarriedDefinition();
  m_pDef->Read(f);
}

void ProgressCharaRecord::Write(RecordFile& f) {
  DataRecord::Write(f);
  if (!m_pDef) m_pDef = MakeCarriedDefinition();
  m_pDef->Write(f);
}

// --- StageScoreRecord

StageScoreRecord::StageScoreRecord() {
  RegisterFields(RecordVersion);
  Clear();
}

// Fields registered only from version 759 on are absent from older files.
void StageScoreRecord::RegisterFields(int version) {
  ClearFieldTables();
  if (version >= 759) {
    AddInt(&m_nVarOn);
    AddInt(&m_nVarVariable);
    AddInt(&m_nVarValue);
  }
  AddInt(&m_nBestScore);
  AddString(&m_strStageFile);
  if (version >= 759) AddString(&m_strKey);
}

void StageScoreRecord::Read(RecordFile& f) {
  DataRecord::Read(f);
  // Older files keep best scores by file name only.
  if (g_nFileVersion < 759) m_strKey = m_strStageFile;
}

// --- ProgressValueRecord

ProgressValueRecord::ProgressValueRecord() {
  RegisterFields(RecordVersion);
  Clear();
}

void ProgressValueRecord::RegisterFields(int) {
  ClearFieldTables();
  AddInt(&m_nCleared);
  AddInt(&m_nBestScore);
}

// --- ProgressData

ProgressData::ProgressData() {
  RegisterFields(RecordVersion);
  // ResetProgress starts with no challenges; Normalize, which Read and Write both call, sizes the
  // list to the project's count.
  ResetProgress(*this, 0);
}

void ProgressData::RegisterFields(int version) {
  ClearFieldTables();
  AddInt(&m_nCarryStored);
  AddInt(&m_nMapX);
  AddInt(&m_nMapY);
  // Before version 916 this slot is read into m_nOldPointKind, leaving m_nPointKind out of the
  // read.
  AddInt(version < 916 ? &m_nOldPointKind : &m_nPointKind);
  AddInt(&m_nClearCount);
  if (version >= 915) AddInt(&m_nInStage);
  if (version >= 758) {
    AddInt(&m_nVarOn);
    AddInt(&m_nVarVariable);
    AddInt(&m_nVarValue);
  }
  AddInt(&m_nStageNo);
  AddInt(&m_nArea);
  AddInt(&m_nLivesAtEntry);
  AddInt(&m_nLives);
  AddInt(&m_nStageScore);
  AddInt(&m_nScore);
  AddInt(&m_nBestTotal);
  AddInt(&m_nTimeLeftTotal);
  AddInt(&m_nPlayTimeTotal);
  if (version >= 182) {
    AddInt(&m_nHpTotal);
    AddInt(&m_nSpTotal);
  }
  AddInt(&m_nFirstArea);
  if (version >= 915) AddInt(&m_nNextArea);
  AddInt(&m_nStageMusic);
  if (version >= 166) AddInt(&m_nStageMusicLoop);
  if (version >= 194) AddInt(&m_nMapFacing);
  if (version >= 190) AddInt(&m_nReturning);
  if (version >= 191) {
    AddInt(&m_nPrevMapX);
    AddInt(&m_nPrevMapY);
  }
  AddInt(&m_nChallengesOpen);
  if (version >= 915) {
    AddInt(&m_nLivesBackup);
    AddInt(&m_nScoreBackup);
  }
  AddInt(&m_nSaveSlot);
  if (version >= 169) AddInt(&m_nAutoSave);
  AddInt(&m_nRankingPanel);
  AddInt(&m_nRankingList);
  if (version >= 678) {
    AddInt(&m_nNextEntryPending);
    AddInt(&m_nNextEntryX);
    AddInt(&m_nNextEntryY);
  }
  if (version >= 679) AddInt(&m_nNextEntryFacing);
  if (version >= 944) AddInt(&m_nClearCommand);

  AddString(&m_strStageBase);
  if (version >= 724) AddString(&m_strScoreKey);
  if (version >= 915) AddString(&m_strNextStage);
  AddString(&m_strRankingName);
}

void ResetProgress(ProgressData& p, int challengeCount) {
  p.Clear();
  // Members the registration of this version does not name. The save time
  // is kept: a new game goes on with the time of the last save.
  p.m_nOldPointKind = 0;
  ResizeFill(p.m_vecCarryFlags, kCarryOverItems, 0);
  p.m_vecCharas.clear();
  // The character list always starts with one default record at index 0.
  p.m_vecCharas.emplace_back();
  ResizeFill(p.m_vecCleared, kClearedFlagCount, 0);
  // Cleared flag 0 starts set; OnStageClear and the upgrade of files before version 804 set it the
  // same way.
  p.m_vecCleared.At(0) = 1;
  ResizeFill(p.m_vecCommon, kCommonValueCount, 0);
  // The common-value backup is left as it was: the next stage set-up takes it.
  p.m_vecStageScores.clear();
  p.m_vecChallenges.clear();
  // One default record per requested challenge; Normalize later trims or grows the list to the
  // project's count.
  for (int i = 0; i < challengeCount; ++i) p.m_vecChallenges.emplace_back();
  p.m_nChallengesOpen = 1;
  p.m_nSaveSlot = -1;
  p.m_strRankingName = "aaa";
}

void ProgressData::Read(RecordFile& f) {
  // Resetting first gives every member a file of this version lacks its new-game value before the
  // upgrades below.
  ResetProgress(*this, 0);
  const std::int32_t v = g_nFileVersion;
  DataRecord::Read(f);

  // The extras; the first damage stops the read (the file is then refused).
  if (f.Ok()) f.ReadRaw(&m_SaveTime, sizeof m_SaveTime);
  // Carry flags exist only from version 501; older files get all flags set by the upgrades below.
  if (f.Ok() && v >= 501) ReadIntVector(f, m_vecCarryFlags);
  // 8 + 8 and 8 are passed as the smallest size each element may take in the file, with the list's
  // own upper bound.
  if (f.Ok()) ReadRecordList(f, m_vecCharas, 8 + 8, kMaxCarriedCharas);
  if (f.Ok()) ReadRecordList(f, m_vecStageScores, 8, kMaxStageScores);
  if (f.Ok()) ReadRecordList(f, m_vecChallenges, 8, kMaxChallenges);
  if (f.Ok()) ReadIntVector(f, m_vecCleared);
  if (f.Ok()) ReadIntVector(f, m_vecCommon);
  if (f.Ok() && v >= 915) ReadIntVector(f, m_vecCommonBackup);

  // Upgrades run only for files older than the current version, and each one overrides what
  // ResetProgress or the read left.
  if (v < RecordVersion) {
    // e.g. a version 180 file keeps its music loop and auto-save, but gets HP and SP totals,
    // returning, previous position and facing of 0, all carry flags 1, common values padded to
    // 1000, a backup of 1000 zeros and cleared flag 0 set.
    if (v < 166) m_nStageMusicLoop = 1;
    if (v < 169) m_nAutoSave = 0;
    if (v < 182) m_nHpTotal = m_nSpTotal = 0;
    if (v < 190) m_nReturning = 0;
    if (v < 191) m_nPrevMapX = m_nPrevMapY = 0;
    if (v < 194) m_nMapFacing = 0;
    if (v < 501) ResizeFill(m_vecCarryFlags, kCarryOverItems, 1);
    if (v < 754) {
      // resize keeps the values read and pads or cuts to 1000 entries; the backup starts all zero.
      m_vecCommon.resize(1000, 0);
      ResizeFill(m_vecCommonBackup, 1000, 0);
    }
    if (v < 804) {
      if (m_vecCleared.empty()) m_vecCleared.push_back(0);
      m_vecCleared.At(0) = 1;
    }
  }
  // Normalize runs last, so out-of-range numbers from a file of any version are brought into the
  // settings' ranges.
  Normalize();
}

void ProgressData::Write(RecordFile& f) {
  // Always the current version's layout; the gates only let tests write the
  // files of older versions.
  const std::int32_t v = g_nDataVersion;
  // Normalizing before writing stores the same clamped values a read would produce.
  Normalize();
  DataRecord::Write(f);
  f.WriteRaw(&m_SaveTime, sizeof m_SaveTime);
  if (v >= 501) WriteIntVector(f, m_vecCarryFlags);
  WriteRecordList(f, m_vecCharas);
  WriteRecordList(f, m_vecStageScores);
  WriteRecordList(f, m_vecChallenges);
  WriteIntVector(f, m_vecCleared);
  WriteIntVector(f, m_vecCommon);
  if (v >= 915) WriteIntVector(f, m_vecCommonBackup);
}

void ProgressData::Normalize() {
  const auto& s = GetFrontProjectSettings();
  // Only the upper bound is checked: e.g. with a map width of 20, an X of 20 or more goes back to
  // mapStartX.
  if (m_nMapX >= s.mapWidth) m_nMapX = s.mapStartX;
  if (m_nMapY >= s.mapHeight) m_nMapY = s.mapStartY;
  // A negative count in the settings counts as 0 and empties the list.
  const int count = s.challengeCount < 0 ? 0 : s.challengeCount;
  while (m_vecChallenges.Count() > count) m_vecChallenges.pop_back();
  while (m_vecChallenges.Count() < count) m_vecChallenges.emplace_back();
  m_nChallengesOpen = std::min(m_nChallengesOpen, count);
  // The ranking panel indexes the five lists with it: a damaged file's
  // number shows the first list instead of ending the program.
  if (m_nRankingList < 0 || m_nRankingList >= kRankingListCount) m_nRankingList = 0;
}

// e.g. "stage." with variable 7 and value 3 becomes "stage_c007_3."; a name without a trailing dot
// gets the suffix at its end, and varOn 0 leaves it unchanged.
void VariationStageName(std::string& name, int varOn, int varVariable, int varValue) {
  if (!varOn) return;
  bool dot = !name.empty() && name.back() == '.';
  if (dot) name.pop_back();
  name += "_c";
  name += FormatNumber(varVariable, 3, 1);
  name += "_";
  name += std::to_string(varValue);
  if (dot) name += ".";
}

void ProgressData::SetCurrentStage(const char* stageFile, int varOn, int varVariable, int varValue) {
  std::string name = stageFile ? stageFile : "";
  m_nVarOn = varOn;
  m_nVarVariable = varVariable;
  m_nVarValue = varValue;
  m_nFirstArea = 0;
  bool cut = false;
  // Searches backward for the last "-1" at index 1 or later; e.g. "castle-1.stg" becomes "castle."
  // with first area 1.
  for (std::size_t i = name.size(); i-- > 1;) {
    if (name[i - 1] == '-' && name[i] == '1') {
      m_nFirstArea = 1;
      name.resize(i - 1);
      name += ".";
      cut = true;
      break;
    }
  }
  if (!cut) {
    // Otherwise the name up to and including its last dot stays: "field.stg" gives "field.", and a
    // name without a dot gives an empty base.
    std::size_t dot = name.rfind('.');
    name = dot == std::string::npos ? std::string() : name.substr(0, dot + 1);
  }
  m_strStageBase = name;
  // The score key is the base plus the variation suffix, so each variation of a stage keeps its
  // own best score.
  m_strScoreKey = name;
  VariationStageName(m_strScoreKey, varOn, varVariable, varValue);
}

void ProgressData::RecordStageScore(const std::string& baseName, const std::string& key, int varOn,
                                    int varVariable, int varValue, std::int32_t score) {
  for (auto& e : m_vecStageScores) {
    if (e.m_strKey != key) continue;
    // Only a better score changes anything, and the total grows by the improvement: best 300 and
    // new 500 add 200.
    if (e.m_nBestScore < score) {
      m_nBestTotal += score - e.m_nBestScore;
      e.m_nBestScore = score;
    }
    return;
  }
  StageScoreRecord e;
  e.m_strStageFile = baseName;
  e.m_strKey = key;
  e.m_nVarOn = varOn;
  e.m_nVarVariable = varVariable;
  e.m_nVarValue = varValue;
  e.m_nBestScore = score;
  m_vecStageScores.push_back(e);
  m_nBestTotal += score;
}

std::int32_t ProgressData::BestStageScore(const std::string& key) const {
  for (const auto& e : m_vecStageScores) {
    if (e.m_strKey == key) return e.m_nBestScore;
  }
  return 0;
}

void ProgressData::UpdateScoreTotal() {
  // The total is rebuilt from scratch: only entries that findStageEntry answers 1 for count, and
  // without that function the total becomes 0.
  const auto& find = GetFrontProjectSettings().findStageEntry;
  std::int32_t total = 0;
  for (const auto& e : m_vecStageScores) {
    if (find && find(e.m_strStageFile, e.m_nVarOn, e.m_nVarVariable, e.m_nVarValue) == 1) total += e.m_nBestScore;
  }
  m_nBestTotal = total;
}

// Saves the values a retry goes back to; RestoreCommonValues reads them back.
void ProgressData::BackupCommonValues() {
  m_vecCommonBackup = m_vecCommon;
  m_nLivesBackup = m_nLives;
  m_nScoreBackup = m_nScore;
}

std::int32_t ProgressData::RestoreCommonValues(int mode, int playKind, int startStagePlay) {
  bool restoreCommon = true;
  // A nonzero mode always restores common values and lives; mode 0 asks the settings per play
  // kind, with the extra slot at kPlayKindCount for start-stage play, and a play kind out of range
  // keeps the default of restoring.
  if (!mode) {
    const auto& s = GetFrontProjectSettings();
    if (startStagePlay) {
      restoreCommon = s.restoreCommonOnRetry[kPlayKindCount] != 0;
    } else if (playKind >= 0 && playKind < kPlayKindCount) {
      restoreCommon = s.restoreCommonOnRetry[static_cast<std::size_t>(playKind)] != 0;
    }
  }
  if (restoreCommon) m_vecCommon = m_vecCommonBackup;
  // The score returns to its backup in every mode.
  m_nScore = m_nScoreBackup;
  if (mode) m_nLives = m_nLivesBackup;
  return m_nScore;
}

void ProgressData::CarryOverSave(int chara, const CarryOverValues& values, const CarryOverCopier& copier) {
  // A chara index outside 0 to 999 is ignored.
  if (chara < 0 || chara >= kMaxCarriedCharas) return;
  // A hero beyond the list gets its own entry rather than a bad index.
  while (m_vecCharas.Count() <= chara) m_vecCharas.emplace_back();
  // A flag vector read shorter than kCarryOverItems is padded with 0, so every item can be
  // flagged.
  if (m_vecCarryFlags.Count() < kCarryOverItems) m_vecCarryFlags.resize(kCarryOverItems, 0);
  m_nCarryStored = 1;
  const auto& s = GetFrontProjectSettings();
  ProgressCharaRecord& rec = m_vecCharas.At(chara);
  // Only items the settings enable are stored and flagged; the five numeric items live in the
  // record, all others go to the stage side's copier.
  for (int item = 0; item < kCarryOverItems; ++item) {
    if (!s.carryOverEnabled[static_cast<std::size_t>(item)]) continue;
    switch (item) {
      case kItemHp: rec.m_nHp = values.hp; break;
      case kItemSp: rec.m_nSp = values.sp; break;
      case kItemTime: rec.m_nTime = values.timeLeft; break;
      case kItemLives: rec.m_nLives = values.lives; break;
      case kItemMusic: rec.m_nMusic = values.music; break;
      default:
        if (copier && rec.m_pDef) copier(*rec.m_pDef, item, true);
        break;
    }
    m_vecCarryFlags.At(item) = 1;
  }
}

CarryOverStageValues ProgressData::CarryOverRestore(int chara, const CarryOverCopier& copier) {
  CarryOverStageValues out;
  // Nothing is restored until a save has set m_nCarryStored; an unknown chara gets the defaults of
  // CarryOverStageValues.
  if (!m_nCarryStored) return out;
  if (chara < 0 || chara >= m_vecCharas.Count()) return out;  // nothing was stored for it
  const auto& s = GetFrontProjectSettings();
  ProgressCharaRecord& rec = m_vecCharas.At(chara);
  // An item needs both its setting and its stored flag, and the loop also stops at the end of a
  // short flag vector.
  for (int item = 0; item < kCarryOverItems && item < m_vecCarryFlags.Count(); ++item) {
    if (!s.carryOverEnabled[static_cast<std::size_t>(item)] || !m_vecCarryFlags.At(item)) continue;
    switch (item) {
      case kItemHp:
      case kItemSp:
        break;  // CarryOverRestoreExtra, after the set-up
      case kItemTime:
        out.hasTimeLimit = 1;
        out.timeLimit = rec.m_nTime;
        break;
      // Lives go straight into the progress, while time and music are handed back for the stage
      // set-up.
      case kItemLives: m_nLives = rec.m_nLives; break;
      case kItemMusic:
        out.hasMusic = 1;
        out.music = rec.m_nMusic;
        break;
      default:
        // The copier raises item 0's 16-bit member to 1 when it was stored as 0.
        if (copier && rec.m_pDef) copier(*rec.m_pDef, item, false);
        break;
    }
  }
  return out;
}

void ProgressData::CarryOverRestoreExtra(int chara, std::int32_t& hp, std::int32_t& sp) const {
  if (!m_nCarryStored || chara < 0 || chara >= m_vecCharas.Count()) return;
  const auto& s = GetFrontProjectSettings();
  const ProgressCharaRecord& rec = m_vecCharas.At(chara);
  auto flagged = [&](int item) {
    return s.carryOverEnabled[static_cast<std::size_t>(item)] && item < m_vecCarryFlags.Count() &&
           m_vecCarryFlags.At(item);
  };
  // hp and sp stay as the caller passed them unless their item was both enabled and stored.
  if (flagged(kItemHp)) hp = rec.m_nHp;
  if (flagged(kItemSp)) sp = rec.m_nSp;
}

void ProgressData::ClearCarryOverFlags() {
  const auto& s = GetFrontProjectSettings();
  for (int item = 0; item < kCarryOverItems && item < m_vecCarryFlags.Count(); ++item) {
    // Only items the settings mark for clearing lose their flag; e.g. with only item 22 marked,
    // the stored time is no longer restored.
    if (s.carryOverClear[static_cast<std::size_t>(item)]) m_vecCarryFlags.At(item) = 0;
  }
}

void ProgressData::OnStageClear() {
  const auto& s = GetFrontProjectSettings();
  ++m_nClearCount;
  // Every cleared flag goes off and flag 0 comes back on, and the map position returns to its
  // start.
  for (auto& c : m_vecCleared) c = 0;
  if (m_vecCleared.empty()) m_vecCleared.push_back(0);
  m_vecCleared.At(0) = 1;
  m_nMapX = s.mapStartX;
  m_nMapY = s.mapStartY;
}

void ProgressData::ResetCounters() {
  m_nScore = 0;
  m_nTimeLeftTotal = 0;
  m_nPlayTimeTotal = 0;
  m_nHpTotal = 0;
  m_nSpTotal = 0;
}

void ProgressData::SelectNextEnabledEntry(int playKind, int steps) {
  // Play kinds outside the ranking settings, or with no list enabled, leave the selection as it
  // is; the all-off check also keeps the search loops below from running forever.
  if (playKind < 0 || playKind >= kRankingKindCount) return;
  const auto& enabled = GetFrontProjectSettings().rankingEnabled[static_cast<std::size_t>(playKind)];
  if (std::none_of(enabled.begin(), enabled.end(), [](std::uint8_t b) { return b != 0; })) return;
  auto on = [&](int i) { return i >= 0 && i < kRankingListCount && enabled[static_cast<std::size_t>(i)] != 0; };
  // Indices run 0 to 4 with wrap-around; e.g. with lists 1 and 3 enabled and current 3, one step
  // forward tries 4 and 0, then stops at 1.
  auto wrap = [](int i) { return i > 4 ? 0 : (i < 0 ? 4 : i); };
  int cur = m_nRankingList;
  if (cur < 0 || cur > 4) cur = 0;
  // Each forward step moves to the next enabled list and each backward step to the previous one;
  // zero steps only moves off a disabled list.
  if (steps > 0) {
    for (int n = 0; n < steps; ++n) {
      do cur = wrap(cur + 1);
      while (!on(cur));
    }
  } else if (steps == 0) {
    while (!on(cur)) cur = wrap(cur + 1);
  } else {
    for (int n = 0; n < -steps; ++n) {
      do cur = wrap(cur - 1);
      while (!on(cur));
    }
  }
  m_nRankingList = cur;
}

void ProgressData::ApplyLivesRule(int playKind) {
  if (playKind < 0 || playKind >= kPlayKindCount) return;
  const auto& s = GetFrontProjectSettings();
  const auto k = static_cast<std::size_t>(playKind);
  // Unlimited lives set both counts to the marker; a later kind without it replaces the marker
  // with that kind's initial lives, while a limited count carries over unchanged.
  if (s.unlimitedLives[k]) {
    m_nLivesAtEntry = kUnlimitedLives;
    m_nLives = kUnlimitedLives;
  } else if (m_nLives == kUnlimitedLives) {
    m_nLives = s.initialLives[k];
  }
}
