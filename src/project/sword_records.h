// Per-character bitmaps and swords of the project database.
#pragma once
#include <cstdint>
#include <string>

#include "core/record.h"

// A picture reserved for one kind of character, cut into cells.
class Bmp_CharaExc : public DataRecord {
 public:
  Bmp_CharaExc();
  void RegisterFields(int version) override;
  void Read(RecordFile& f) override;

  std::int32_t m_nCategory = 0;      // stored and copied only
  std::int32_t m_bCellSize = 0;      // 0: 32 x 32 cells; else square cells of m_nCellSize x 32
  std::int32_t m_nCellSize = 2;      // cell edge in blocks, at least 1 after reading
  std::string m_strName;
  std::string m_strFile;
};

// One step of a sword swing.
class SwordFrame : public DataRecord {
 public:
  SwordFrame();
  void RegisterFields(int version) override;

  std::int32_t m_nOffsetX = 0;
  std::int32_t m_nOffsetY = 0;
  std::int32_t m_bMirrorX = 1;   // facing right subtracts the x offset
  std::int32_t m_bMirrorY = 0;   // facing right subtracts the y offset
  std::int32_t m_nPlacement = 0; // 0 front, 1 behind, 2 above, 3 below
  std::int32_t m_nSrcX = 0;
  std::int32_t m_nSrcY = 0;
  std::int32_t m_nWidth = 0;
  std::int32_t m_nHeight = 0;
  std::int32_t m_nTime = 0;      // tenths of a second
};

class SwordType : public DataRecord {
 public:
  SwordType();
  void RegisterFields(int version) override;
  void Read(RecordFile& f) override;
  void Write(RecordFile& f) override;

  void SetDefaults();

  std::int32_t m_nCategory = 0;  // stored and copied only
  std::string m_strName;
  std::string m_strFileLeft;     // picture facing left (facing 0)
  std::string m_strFileRight;    // picture facing right (facing 1)
  CheckedArray<SwordFrame> m_vecFrames;
};

// The names of the four placements and an empty end entry.
extern const char* const g_SwordPlacementNames[5];
