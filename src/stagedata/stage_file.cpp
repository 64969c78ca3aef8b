#include "stagedata/stage_file.h"

#include <algorithm>
#include <cstring>

#include "core/report.h"
#include "stagedata/database_sizes.h"
#include "stagedata/record_util.h"
#include "stagedata/stage_context.h"
#include "stagedata/stage_record.h"

using stagedata::IndexBelow;

namespace {

// The editor's range of shot checks: 0..5.
constexpr int kMaxShotChecks = 5;

template <class T, class Make>
bool ReadPlacedList(CheckedArray<T>& list, RecordFile& f, std::size_t minBytes, Make make) {
  std::int32_t n = 0;
  if (!f.ReadCount(n, minBytes + 4)) return false;
  // As ReadList: a stop is looked at before every entry made or read.
  if (stagedata::ReadStopped(f)) return false;
  list.clear();
  list.reserve(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    if (stagedata::ReadStopped(f)) return false;
    list.push_back(make());
  }
  for (std::int32_t i = 0; i < n; ++i) {
    if (stagedata::ReadStopped(f)) return false;
    std::int32_t skipped = 0;
    if (!f.ReadInt32(skipped)) return false;
    list[static_cast<std::size_t>(i)].Read(f);
    if (!f.Ok()) return false;
  }
  return true;
}

template <class T>
void WritePlacedList(CheckedArray<T>& list, RecordFile& f) {
  f.WriteInt32(list.Count());
  for (auto& e : list) {
    f.WriteInt32(0);
    e.Write(f);
  }
}

}  // namespace

bool StageRecord::ReadSections(RecordFile& f) {
  // The settings block counts its entries one per registered run or one per
  // array element: the bytes are the same, so either count is read.
  std::int32_t stored = 0;
  if (f.Remaining() >= 4) std::memcpy(&stored, f.Bytes().data() + f.Position(), 4);
  m_bEntryPerElement = true;
  RegisterFields(g_nFileVersion);
  const int perElement = NumericFieldCount();
  m_bEntryPerElement = false;
  RegisterFields(g_nFileVersion);
  m_bEntryPerElement = stored == perElement && stored != NumericFieldCount();
  DataRecord::Read(f);
  m_bEntryPerElement = false;
  RegisterFields(g_nDataVersion);
  if (!f.Ok()) return false;
  // Result table: a count of 0 or less keeps the table.
  std::int32_t n = 0;
  if (!f.ReadCountOrNone(n, 4)) return false;
  if (n > 0) {
    m_vecResultItems.resize(static_cast<std::size_t>(n), 0);
    if (!f.ReadRaw(m_vecResultItems.data(), static_cast<std::size_t>(n) * 4)) return false;
  }
  for (auto& side : m_aSide) {
    side.Read(f);
    if (!f.Ok()) return false;
  }
  if (!stagedata::ReadList(m_vecBlockPalette, f, kMinBlockDefBytes)) return false;
  if (!stagedata::ReadList(m_vecCharaPalette, f, kMinCharaDefBytes)) return false;
  if (!stagedata::ReadList(m_vecItemPalette, f, kMinItemDefBytes)) return false;
  if (!m_vecBlockPalette.empty()) m_vecBlockPalette[0].SetDefaults();
  if (!m_vecCharaPalette.empty()) m_vecCharaPalette[0].SetDefaults();
  if (!m_vecItemPalette.empty()) m_vecItemPalette[0].SetDefaults();
  if (!ReadPlacedList(m_vecPlacedBlocks, f, kMinBlockDefBytes, [] { return BlockDef(); })) return false;
  if (!ReadPlacedList(m_vecPlacedCharas, f, kMinCharaDefBytes, [] { return CharaDef(); })) return false;
  if (!ReadPlacedList(m_vecPlacedItems, f, kMinItemDefBytes, [] { return ItemDef(); })) return false;
  if (!ReadLayerList(m_vecLayers, f)) return false;
  if (!ReadStringList(m_vecStrings, f)) return false;
  if (g_nFileVersion > 172) {
    std::int32_t trailer = 0;  // compared by CheckStageTrailer, not here
    if (!f.ReadInt32(trailer)) return false;
  }
  return true;
}

void StageRecord::Read(RecordFile& f) {
  if (!ReadSections(f)) return;
  const int v = g_nFileVersion;
  if (v < 155) {
    m_nHeroBoxSizes[2] = m_nHeroBoxSizes[0];
    m_nHeroBoxSizes[3] = m_nHeroBoxSizes[1];
    m_nCharaBoxSizes[2] = m_nCharaBoxSizes[0];
    m_nCharaBoxSizes[3] = m_nCharaBoxSizes[1];
    m_nHeroBoxABottom[0] = m_nHeroBoxABottom[1] = 0;
    m_nCharaBoxABottom[0] = m_nCharaBoxABottom[1] = 0;
  }
  if (v < 166) m_nBgmOption = 1;
  if (v < 181) {
    m_vecResultItems.resize(5, 0);
    m_vecResultItems[3] = 0;
    m_vecResultItems[4] = 0;
  }
  if (v < 183) m_nShowStatus = 1;
  if (v < 184) m_nEndMode = 0;
  if (v < 199) m_nBgmKeep = 0;
  if (v < 200) {
    m_nHeroBox[0] = 16;
    m_nHeroBox[1] = 24;
    m_nHeroBox[2] = 16;
    m_nHeroBox[3] = 16;
    m_nHeroBoxBottom[0] = 1;
    m_nHeroBoxBottom[1] = 0;
    m_nBoxOverlayMode[0] = 0;
    m_nBoxOverlayColor[0] = 5;
    m_nCharaBox[0] = 16;
    m_nCharaBox[1] = 30;
    m_nCharaBox[2] = 16;
    m_nCharaBox[3] = 30;
    m_nCharaBoxBottom[0] = 1;
    m_nCharaBoxBottom[1] = 1;
  }
  if (v < 225) m_nStartCaption2 = 0;
  if (v < 754) m_vecStrings.resize(1000);
  if (v < 876) {
    for (auto& layer : m_vecLayers) {
      if (layer.m_nAutoX) {
        layer.m_dAutoSpeedX = layer.m_dRateX;
        layer.m_dRateX = 1.0;
      }
      if (layer.m_nAutoY) {
        layer.m_dAutoSpeedY = layer.m_dRateY;
        layer.m_dRateY = 1.0;
      }
    }
  }
  if (v < 968) m_nReplayOn = 1;
  CheckLoadedValues(f);
  if (!f.Ok()) return;
  Normalize();
}

// Values that later reach a divisor, an allocation or an index are held
// within what the editor writes, or refuse the stage.
void StageRecord::CheckLoadedValues(RecordFile& f) {
  // A stage of no cells is read (a new record holds 0 x 0); the set-up
  // refuses to play it.
  const bool noCells = m_nWidth >= 0 && m_nHeight >= 0 && (m_nWidth == 0 || m_nHeight == 0);
  if (!noCells && !StageSizeFits(m_nWidth, m_nHeight)) {
    f.Fail(Format("stage size %d x %d refused", m_nWidth, m_nHeight).c_str());
    return;
  }
  // Settings from 20 on are speed factors of their own (20 runs 20
  // sub-steps a frame); below 1 there is no speed.
  if (m_nGameSpeed < 1) m_nGameSpeed = 1;
  m_nShotChecksPerFrame = std::clamp(m_nShotChecksPerFrame, 0, kMaxShotChecks);
  // Placed blocks, characters and items keep their stored cells: the set-up
  // places what lies in the map (its margin included) and skips the rest.
  for (auto& c : m_vecPlacedCharas) {
    if (c.m_nHeldItem < -1 || c.m_nHeldItem >= m_vecPlacedItems.Count()) c.m_nHeldItem = -1;
  }
}

void StageRecord::Normalize() {
  m_nScrollLimitLeft = std::min(m_nScrollLimitLeft, m_nWidth - 20);
  m_nScrollLimitRight = std::min(m_nScrollLimitRight, m_nWidth - 1);
  m_nScrollLimitTop = std::min(m_nScrollLimitTop, m_nHeight - 15);
  m_nScrollLimitBottom = std::min(m_nScrollLimitBottom, m_nHeight - 1);
  StageRecord& working = WorkingStage();
  working.SetGameSpeed(working.m_nGameSpeed);
  if (!IndexBelow(m_nBgm, GetDatabaseSizes().BgmCount())) m_nBgm = 0;
  if (m_vecBlockPalette.Count() < 2) ResizeBlockList(m_vecBlockPalette, 2);
  if (m_vecCharaPalette.Count() < 2) ResizeCharaList(m_vecCharaPalette, 2);
  if (m_vecItemPalette.Count() < 2) ResizeItemList(m_vecItemPalette, 2);
  auto validateBlocks = [](CheckedArray<BlockDef>& list) {
    for (auto& b : list) {
      b.Validate();
      b.ValidateItemLink();
    }
  };
  auto validateCharas = [](CheckedArray<CharaDef>& list) {
    for (auto& c : list) {
      c.Validate();
      c.ValidateFlows();
    }
  };
  auto validateItems = [](CheckedArray<ItemDef>& list) {
    for (auto& i : list) {
      i.Validate();
      i.ValidateCommands();
    }
  };
  validateBlocks(m_vecBlockPalette);
  validateCharas(m_vecCharaPalette);
  validateItems(m_vecItemPalette);
  validateBlocks(m_vecPlacedBlocks);
  validateCharas(m_vecPlacedCharas);
  validateItems(m_vecPlacedItems);
}

void StageRecord::WriteSettingsHead(RecordFile& f) {
  DataRecord::Write(f);
  f.WriteInt32(m_vecResultItems.Count());
  if (!m_vecResultItems.empty()) f.WriteRaw(m_vecResultItems.data(), m_vecResultItems.size() * 4);
  for (auto& side : m_aSide) side.Write(f);
}

void StageRecord::WriteElementLists(RecordFile& f) {
  stagedata::WriteList(m_vecBlockPalette, f);
  stagedata::WriteList(m_vecCharaPalette, f);
  stagedata::WriteList(m_vecItemPalette, f);
  WritePlacedList(m_vecPlacedBlocks, f);
  WritePlacedList(m_vecPlacedCharas, f);
  WritePlacedList(m_vecPlacedItems, f);
}

void StageRecord::WriteSettingsTail(RecordFile& f) {
  stagedata::WriteList(m_vecLayers, f);
  stagedata::WriteList(m_vecStrings, f);
  // Files of 172 and older end without the trailer.
  if (g_nDataVersion > 172) f.WriteInt32(kTrailer);
}

void StageRecord::Write(RecordFile& f) {
  Normalize();
  WriteSettingsHead(f);
  WriteElementLists(f);
  WriteSettingsTail(f);
}

// The as-loaded copy holds the settings as they were read and no element
// lists; the working record holds the palettes and placed objects. A replay
// carries both, so it can be played back with its stage.
void StageRecord::WriteForReplay(RecordFile& f, StageRecord& rec) {
  Normalize();
  rec.WriteSettingsHead(f);
  WriteElementLists(f);
  rec.WriteSettingsTail(f);
}

bool ReadLayerList(CheckedArray<BackgroundLayer>& list, RecordFile& f) {
  return stagedata::ReadList(list, f, stagedata::kMinRecordBody);
}

bool ReadStringList(CheckedArray<StageStringEntry>& list, RecordFile& f) {
  return stagedata::ReadList(list, f, stagedata::kMinRecordBody);
}

int CheckStageTrailer(const char* path) {
  RecordFilePtr f = DataRecord::OpenRead(path);
  if (!f) return 1;  // the read that follows reports it
  const bool check = g_nFileVersion >= 174;
  std::int32_t last = 0;
  const auto& bytes = f->Bytes();
  if (check && bytes.size() >= 4) std::memcpy(&last, bytes.data() + bytes.size() - 4, 4);
  DataRecord::CloseFile(f);
  if (!check || last == StageRecord::kTrailer) return 1;
  ReportErrorBox("ステージファイル %s が破損しています！", path);
  RequestFatalClose();
  return 0;
}
