/*
 * Reads, checks and writes an item definition: its registered fields, position, inheritance flags,
 * conditions and the commands run on take. Read ends by upgrading old graphic fields, copying the
 * flagged groups from the item template, then validating, so inherited values are validated too.
 * Palette references inside the take commands are checked only by ValidateCommands.
 */
#include "stagedata/item_def.h"

#include "stagedata/database_sizes.h"
#include "stagedata/record_util.h"
#include "stagedata/stage_context.h"

using stagedata::IndexBelow;

ItemDef::ItemDef() {
  RegisterFields(RecordVersion);
  SetDefaults();
}

void ItemDef::SetDefaults() {
  Clear();
  // Every inheritance flag starts at 0, so a new item copies nothing from a template.
  m_vecInherit.assign(kInheritGroups, 0);
  m_byGraphicKind = 2;
  m_sGraphic = 0;
  m_byShowGet = 1;
  m_byScale = 1;
  m_byReservedB = 6;
  m_sX = 0;
  m_sY = 0;
  m_vecConditions.clear();
  m_vecTakeCommands.clear();
}

void ItemDef::RegisterFields(int) {
  ClearFieldTables();
  AddByte(&m_byTemplateKind);
  AddShort(&m_sTemplateIndex);
  AddString(&m_strName);
  AddByte(&m_byCondMode);
  AddByte(&m_byCondOnce);
  AddShort(&m_sReservedA);
  AddShort(&m_sReservedB);
  AddShort(&m_sGraphic);
  AddByte(&m_byGraphicKind);
  AddShort(&m_sGraphicRow);
  AddByte(&m_byReservedB);
  AddByte(&m_byHidden);
  AddByte(&m_byIconShow);
  AddShort(&m_sIcon);
  AddByte(&m_byShowGet);
  AddByte(&m_byTakeMode);
  AddByte(&m_byScale);
  AddShort(&m_sSound);
}

void ItemDef::Read(RecordFile& f) {
  DataRecord::Read(f);
  if (!f.Ok()) return;
  if (!f.ReadInt16(m_sX) || !f.ReadInt16(m_sY)) return;
  if (!stagedata::ReadByteList(m_vecInherit, f, false)) return;
  if (!ReadConditionList(m_vecConditions, f)) return;
  if (!ReadFlowCommandVector(m_vecTakeCommands, f)) return;
  // The graphic upgrade runs before inheritance, so a flagged template graphic overrides it, and
  // Validate runs last on the merged result.
  stagedata::UpgradeGraphicBefore219(g_nFileVersion, m_byGraphicKind, m_sGraphic);
  ApplyInheritance();
  Validate();
}

void ItemDef::Write(RecordFile& f) {
  // Validates before writing, so the stored template, scale, sound and take commands are in range.
  Validate();
  DataRecord::Write(f);
  f.WriteInt16(m_sX);
  f.WriteInt16(m_sY);
  stagedata::WriteByteList(m_vecInherit, f);
  WriteConditionList(m_vecConditions, f);
  WriteFlowCommandVector(m_vecTakeCommands, f);
}

void ItemDef::Validate() {
  stagedata::ClearBadTemplate(m_byTemplateKind, m_sTemplateIndex, ItemPaletteOf(m_byTemplateKind));
  // A scale of 0 becomes 1.
  if (m_byScale <= 0) m_byScale = 1;
  if (!IndexBelow(m_sSound, GetDatabaseSizes().SoundCount())) m_sSound = 0;
  for (auto& c : m_vecTakeCommands) c.Normalize();
}

void ItemDef::ValidateCommands() {
  for (auto& c : m_vecTakeCommands) c.CheckPaletteRefs();
}
