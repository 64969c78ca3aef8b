// The common palette: the block, character and item definitions that all
// stages of a project share ("data\CommonPalette.cpalx").
#pragma once
#include "core/record.h"
#include "stagedata/block_def.h"
#include "stagedata/chara_def.h"
#include "stagedata/item_def.h"

class CommonPaletteData : public DataRecord {
 public:
  CommonPaletteData();
  CommonPaletteData(const CommonPaletteData&) = default;
  CommonPaletteData& operator=(const CommonPaletteData&) = default;

  void RegisterFields(int version) override;  // registers nothing
  void Read(RecordFile& f) override;
  void Write(RecordFile& f) override;
  void Normalize();

  CheckedArray<BlockDef> m_vecBlocks;
  CheckedArray<CharaDef> m_vecCharas;
  CheckedArray<ItemDef> m_vecItems;
};

bool ReadBlockList(CheckedArray<BlockDef>& list, RecordFile& f);
bool ReadCharaList(CheckedArray<CharaDef>& list, RecordFile& f);
bool ReadItemList(CheckedArray<ItemDef>& list, RecordFile& f);
