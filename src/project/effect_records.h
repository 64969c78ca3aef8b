// Effect records of the project database: animated effects with their
// frames, character effects and screen effects (a kind and five
// parameters), and the fixed kind tables shared with the effect players.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "core/record.h"

// One frame of an effect (also the layout of two-integer frame records elsewhere).
class FrameRecord : public DataRecord {
 public:
  FrameRecord();
  void RegisterFields(int version) override;

  std::int32_t m_nCell = 0;  // x = cell x cell width, y = 0
  std::int32_t m_nTime = 1;  // tenths of a second
};

// Entry 0 of the effect list is the reserved "none" entry: its picture is
// never loaded or shown (the stage loads the pictures of entries 1 and up),
// and its frame sequence only loops on its first frame.
class Effect : public DataRecord {
 public:
  Effect();
  void RegisterFields(int version) override;
  void Read(RecordFile& f) override;
  void Write(RecordFile& f) override;

  void SetDefaults();

  std::int32_t m_nCategory = 0;   // stored and copied only
  std::int32_t m_nCellWidth = 32;
  std::int32_t m_nCellHeight = 32;
  std::int32_t m_bEnlargeForHits = 0;
  std::string m_strName;
  std::string m_strFile;
  CheckedArray<FrameRecord> m_vecFrames;
};

// The shared layout of character and screen effects.
class EffectKindRecord : public DataRecord {
 public:
  void RegisterFields(int version) override;

  std::int32_t m_nKind = 1;   // 0 no effect
  // Parameter 0 is the run time in tenths of a second; 1 to 4 by kind.
  std::array<std::int32_t, 5> m_nParam{};
  std::string m_strName;
};

class CharaEffect : public EffectKindRecord {
 public:
  CharaEffect();
  void Read(RecordFile& f) override;
};

class ScrEffect : public EffectKindRecord {
 public:
  ScrEffect();
  void Read(RecordFile& f) override;
};

// A parameter descriptor of an effect kind: name, range, value for a new effect.
struct EffectParamDesc {
  const char* name;
  std::int32_t min;
  std::int32_t max;
  std::int32_t initial;
};

inline constexpr int kCharaEffectKinds = 17;   // kind 0 (none) and kinds 1 to 16
inline constexpr int kScrEffectKinds = 14;     // kind 0 (none) and kinds 1 to 13

// Kind names: kinds 1 to 16 (or 1 to 13) in order, then an empty string.
extern const char* const g_CharaEffectKindNames[kCharaEffectKinds];
extern const char* const g_ScrEffectKindNames[kScrEffectKinds];
// Five descriptors per kind, kind 0 first (all empty).
extern const EffectParamDesc g_CharaEffectParams[kCharaEffectKinds][5];
extern const EffectParamDesc g_ScrEffectParams[kScrEffectKinds][5];

// Exchanges an effect's start and end values so that it plays backwards:
// parameters 1 and 2 for every character kind but 6 and 14; for screen
// effects 1 with 3 and 2 with 4 for kind 1, nothing for kinds 2, 3 and 8,
// 1 with 2 for the others.
void SwapEffectEnds(CharaEffect& e);
void SwapEffectEnds(ScrEffect& e);
