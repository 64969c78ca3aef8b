// A block: a palette entry (common or stage) or a block placed in a stage.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "core/record.h"
#include "stagedata/condition.h"

struct DDSURFACEDATA;

// What drawing a block needs of the running stage: the sheets its graphics
// come from and the blit onto a surface (the graphics layer).
class BlockPainter {
 public:
  virtual ~BlockPainter() = default;
  // The 32 x 32 cell of graphic `number` (row or column `row`) on sheet
  // `kind`: 0 block, 1 character, 2 item, 3 shot, 4 the character's own
  // bitmap. False when there is none.
  virtual bool CellSource(int kind, int number, int row, DDSURFACEDATA*& sheet, int& sx, int& sy) = 0;
  // The picture of the overlay icons, 15 to a column; null when missing.
  virtual DDSURFACEDATA* IconSheet() = 0;
  // A 32 x 32 cell of a sheet at (x, y) with the transparent colour.
  virtual void Blit(DDSURFACEDATA* dst, int x, int y, DDSURFACEDATA* sheet, int sx, int sy) = 0;
};

class BlockDef : public DataRecord {
 public:
  static constexpr int kInheritGroups = 11;

  BlockDef();
  BlockDef(const BlockDef&) = default;
  BlockDef& operator=(const BlockDef&) = default;
  BlockDef(BlockDef&&) noexcept = default;
  BlockDef& operator=(BlockDef&&) noexcept = default;

  void SetDefaults();
  void RegisterFields(int version) override;
  void Read(RecordFile& f) override;
  void Write(RecordFile& f) override;
  void Validate();
  void ValidateItemLink();
  void ApplyInheritance();

  // The block's cell at (x, y) of the surface, then its overlay icon when
  // that is shown (icon setting 1; 2 is for the editor only).
  void Draw(DDSURFACEDATA* surface, int x, int y, BlockPainter& painter) const;

  std::int16_t m_sX = 0;
  std::int16_t m_sY = 0;
  std::int8_t m_byTemplateKind = 0;
  std::int16_t m_sTemplateIndex = 0;
  CheckedArray<std::uint8_t> m_vecInherit;
  std::string m_strName;
  CheckedArray<Condition> m_vecConditions;
  std::int8_t m_byCondMode = 0;
  std::int8_t m_byCondOnce = 0;
  std::int16_t m_sGraphic = 0;
  std::int8_t m_byGraphicKind = 0;
  std::int16_t m_sGraphicRow = 0;
  std::int8_t m_byDrawLayer = 0;
  std::int8_t m_byHidden = 0;
  std::int8_t m_byIconShow = 0;
  std::int16_t m_sIcon = 0;
  std::int8_t m_byHit = 1;
  std::uint8_t m_byExcludeKind = 255;
  std::int8_t m_byEffect = 0;
  std::int32_t m_nEffectValue = 0;
  std::int8_t m_byItemKind = 0;
  std::int16_t m_sItemIndex = 0;
  std::int8_t m_byProtected = 0;
};

// Minimum bytes of a block body in a file.
inline constexpr std::size_t kMinBlockDefBytes = 20;
