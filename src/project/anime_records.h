// Animation records of the project database: a frame, a named animation
// (a list of frames) and a character's animation set (offsets and slots).
#pragma once
#include <cstdint>
#include <string>

#include "core/record.h"

// One frame: a cell of the character's picture and its display time.
class AnimeSetItem : public DataRecord {
 public:
  AnimeSetItem();
  void RegisterFields(int version) override;

  std::int32_t m_nCell = 0;       // column of the character's picture
  std::int32_t m_nTime = 1;       // tenths of a second
  std::int32_t m_bLockStart = 0;  // non-zero: from here on the animation cannot be interrupted
};

// A named animation.
class AnimeSetSlot : public DataRecord {
 public:
  AnimeSetSlot();
  void RegisterFields(int version) override;
  void Read(RecordFile& f) override;
  void Write(RecordFile& f) override;

  void SetDefaults();
  // The frame list becomes n default frames (cell 0, time 1).
  void ResetFrames(int n);

  std::int16_t m_sValueA = 0;  // stored and copied only
  std::uint8_t m_byValueB = 1; // stored and copied only
  std::int16_t m_sValueC = 0;  // stored and copied only
  std::string m_strName;
  CheckedArray<AnimeSetItem> m_vecFrames;
};

// The fixed slots of every animation set.
enum AnimeSlotIndex { kSlotStand = 0, kSlotWalk = 1, kSlotFly = 2, kSlotFlyMove = 3 };

// A character's animation set.
class AnimeSet : public DataRecord {
 public:
  AnimeSet();
  void RegisterFields(int version) override;
  void Read(RecordFile& f) override;
  void Write(RecordFile& f) override;

  void SetDefaults();

  std::int32_t m_nInvincibleOffset = 4;  // added to the drawn column while invincible
  std::int32_t m_nBlockCharaOffset = 8;  // added while the character is a block character
  std::int32_t m_nFlyingOffset = 0;      // added while the movement type is not 0
  std::string m_strName;
  // Kept as the file gives it: a set stored with fewer than four slots keeps
  // them (old projects rely on it); only files before 128 are made four long.
  CheckedArray<AnimeSetSlot> m_vecSlots;
};
