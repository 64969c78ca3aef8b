/*
 * Holds the process-wide stage objects as function-local statics, each built on its first call and
 * the same object afterwards, and picks the palette list that a template kind names.
 */
#include "stagedata/stage_context.h"

#include "stagedata/common_palette.h"
#include "stagedata/stage_record.h"

std::atomic<std::int32_t> g_bTestPlay{0};
std::atomic<std::int32_t> g_bKeepTestPlayFlows{0};
std::string g_strStageFile;

bool KeepTestPlayOnlyFlows() { return g_bTestPlay.load() != 0 || g_bKeepTestPlayFlows.load() != 0; }

StageRecord& WorkingStage() {
  static StageRecord record;
  return record;
}

StageRecord& LoadedStage() {
  static StageRecord record;
  return record;
}

CommonPaletteData& CommonPalette() {
  static CommonPaletteData palette;
  return palette;
}

CharaDef& HeroDefinition() {
  static CharaDef hero;
  return hero;
}

// Kinds 1 and 2 return the address of a list inside one of those statics, so the pointer stays
// valid until the program ends; every other kind, 0 included, gives null.
CheckedArray<BlockDef>* BlockPaletteOf(int templateKind) {
  if (templateKind == 1) return &CommonPalette().m_vecBlocks;
  if (templateKind == 2) return &WorkingStage().m_vecBlockPalette;
  return nullptr;
}

CheckedArray<CharaDef>* CharaPaletteOf(int templateKind) {
  if (templateKind == 1) return &CommonPalette().m_vecCharas;
  if (templateKind == 2) return &WorkingStage().m_vecCharaPalette;
  return nullptr;
}

CheckedArray<ItemDef>* ItemPaletteOf(int templateKind) {
  if (templateKind == 1) return &CommonPalette().m_vecItems;
  if (templateKind == 2) return &WorkingStage().m_vecItemPalette;
  return nullptr;
}
