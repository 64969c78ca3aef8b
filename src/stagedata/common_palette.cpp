/*
 * Loads and saves the common palette as a record header followed by three lists: blocks,
 * characters and items, each read with its own minimum body size. After a successful read, entry 0
 * of each list is reset to its defaults, every inheritance flag is cleared and Normalize runs.
 * Write normalizes first, so after either path each list holds at least two entries and every
 * entry has been validated. A failed read of the header or of any list returns at once, skipping
 * the defaults and normalization.
 */
#include "stagedata/common_palette.h"

#include "stagedata/record_util.h"
#include "stagedata/stage_record.h"

CommonPaletteData::CommonPaletteData() {
  RegisterFields(RecordVersion);
  // Each list starts with one entry here; Normalize grows each to two after a read and before a
  // write.
  m_vecBlocks.resize(1);
  m_vecCharas.resize(1);
  m_vecItems.resize(1);
}

void CommonPaletteData::RegisterFields(int) { ClearFieldTables(); }

void CommonPaletteData::Read(RecordFile& f) {
  DataRecord::Read(f);
  if (!f.Ok()) return;
  if (!ReadBlockList(m_vecBlocks, f)) return;
  if (!ReadCharaList(m_vecCharas, f)) return;
  if (!ReadItemList(m_vecItems, f)) return;
  // Entry 0 is reset to its defaults whatever the file stored there; the empty check guards
  // against a list read with a count of zero.
  if (!m_vecBlocks.empty()) m_vecBlocks[0].SetDefaults();
  if (!m_vecCharas.empty()) m_vecCharas[0].SetDefaults();
  if (!m_vecItems.empty()) m_vecItems[0].SetDefaults();
  // The common palette's own entries keep what they inherited, not the link.
  for (auto& b : m_vecBlocks) std::fill(b.m_vecInherit.begin(), b.m_vecInherit.end(), 0);
  for (auto& c : m_vecCharas) std::fill(c.m_vecInherit.begin(), c.m_vecInherit.end(), 0);
  for (auto& i : m_vecItems) std::fill(i.m_vecInherit.begin(), i.m_vecInherit.end(), 0);
  Normalize();
}

void CommonPaletteData::Write(RecordFile& f) {
  Normalize();
  DataRecord::Write(f);
  stagedata::WriteList(m_vecBlocks, f);
  stagedata::WriteList(m_vecCharas, f);
  stagedata::WriteList(m_vecItems, f);
}

void CommonPaletteData::Normalize() {
  // Short lists are padded, e.g. a file holding one character leaves with two; the padding entries
  // are validated along with the rest.
  if (m_vecBlocks.Count() < 2) ResizeBlockList(m_vecBlocks, 2);
  if (m_vecCharas.Count() < 2) ResizeCharaList(m_vecCharas, 2);
  if (m_vecItems.Count() < 2) ResizeItemList(m_vecItems, 2);
  for (auto& b : m_vecBlocks) {
    b.Validate();
    b.ValidateItemLink();
  }
  for (auto& c : m_vecCharas) {
    c.Validate();
    c.ValidateFlows();
  }
  for (auto& i : m_vecItems) {
    i.Validate();
    i.ValidateCommands();
  }
}

bool ReadBlockList(CheckedArray<BlockDef>& list, RecordFile& f) {
  return stagedata::ReadList(list, f, kMinBlockDefBytes);
}

bool ReadCharaList(CheckedArray<CharaDef>& list, RecordFile& f) {
  return stagedata::ReadList(list, f, kMinCharaDefBytes);
}

bool ReadItemList(CheckedArray<ItemDef>& list, RecordFile& f) {
  return stagedata::ReadList(list, f, kMinItemDefBytes);
}
