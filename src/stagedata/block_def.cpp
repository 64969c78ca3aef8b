/*
 * Serializes, upgrades, validates and draws blocks. Registered fields go through DataRecord in
 * RegisterFields order. The position, inherit flags and conditions follow, in the same order in
 * Read and Write. Read upgrades graphics from older files, applies inheritance and validates, and
 * Write validates before writing.
 */
#include "stagedata/block_def.h"

#include "stagedata/item_def.h"
#include "stagedata/record_util.h"
#include "stagedata/stage_context.h"

using stagedata::IndexBelow;

BlockDef::BlockDef() {
  RegisterFields(RecordVersion);
  SetDefaults();
}

void BlockDef::SetDefaults() {
  Clear();
  // Every inherit group starts at 0.
  m_vecInherit.assign(kInheritGroups, 0);
  m_byHit = 1;
  m_byExcludeKind = 255;
  m_sGraphic = 0;
  m_sX = 0;
  m_sY = 0;
  m_vecConditions.clear();
}

void BlockDef::RegisterFields(int) {
  ClearFieldTables();
  AddByte(&m_byTemplateKind);
  AddShort(&m_sTemplateIndex);
  AddByte(&m_byCondMode);
  AddByte(&m_byCondOnce);
  AddShort(&m_sGraphic);
  AddByte(&m_byGraphicKind);
  AddShort(&m_sGraphicRow);
  AddByte(&m_byDrawLayer);
  AddByte(&m_byHidden);
  AddByte(&m_byIconShow);
  AddShort(&m_sIcon);
  AddByte(&m_byHit);
  AddByte(&m_byExcludeKind);
  AddByte(&m_byEffect);
  AddInt(&m_nEffectValue);
  AddByte(&m_byItemKind);
  AddShort(&m_sItemIndex);
  AddByte(&m_byProtected);
  AddString(&m_strName);
}

void BlockDef::Read(RecordFile& f) {
  DataRecord::Read(f);
  // Reading stops at the first failure, leaving the fields read so far, and skips inheritance and
  // validation.
  if (!f.Ok()) return;
  if (!f.ReadInt16(m_sX) || !f.ReadInt16(m_sY)) return;
  if (!stagedata::ReadByteList(m_vecInherit, f, false)) return;
  if (!ReadConditionList(m_vecConditions, f)) return;
  // Depends on the global g_nFileVersion, which must hold the version of the file being read.
  stagedata::UpgradeGraphicBefore219(g_nFileVersion, m_byGraphicKind, m_sGraphic);
  ApplyInheritance();
  Validate();
}

void BlockDef::Write(RecordFile& f) {
  Validate();
  DataRecord::Write(f);
  f.WriteInt16(m_sX);
  f.WriteInt16(m_sY);
  stagedata::WriteByteList(m_vecInherit, f);
  WriteConditionList(m_vecConditions, f);
}

void BlockDef::Validate() {
  stagedata::ClearBadTemplate(m_byTemplateKind, m_sTemplateIndex, BlockPaletteOf(m_byTemplateKind));
  // A block with graphic 0 neither collides nor is protected.
  if (m_sGraphic == 0) {
    m_byHit = 0;
    m_byProtected = 0;
  }
}

void BlockDef::ValidateItemLink() {
  if (auto* list = ItemPaletteOf(m_byItemKind)) {
    // The check runs only when the item kind has a palette; an out-of-range index resets the link
    // to kind 0, index 0.
    if (!IndexBelow(m_sItemIndex, list->Count())) {
      m_byItemKind = 0;
      m_sItemIndex = 0;
    }
  }
}

void BlockDef::Draw(DDSURFACEDATA* surface, int x, int y, BlockPainter& painter) const {
  DDSURFACEDATA* sheet = nullptr;
  int sx = 0, sy = 0;
  if (painter.CellSource(m_byGraphicKind, m_sGraphic, m_sGraphicRow, sheet, sx, sy) && sheet)
    painter.Blit(surface, x, y, sheet, sx, sy);
  if (m_byIconShow != 1 || m_sIcon < 0) return;
  // Icons are laid out 15 to a column, so icon 17 is taken from (32, 64).
  if (DDSURFACEDATA* icons = painter.IconSheet()) painter.Blit(surface, x, y, icons, (m_sIcon / 15) * 32, (m_sIcon % 15) * 32);
}
