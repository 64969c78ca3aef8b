/*
 * Serializes, upgrades and validates characters, and applies field operations. RegisterFields
 * picks the field layout by record version, so fields added later are absent from older records.
 * Read loads those fields, then the position, held item, inherit flags, conditions and flows. It
 * then brings files older than several versions up to date by resetting new fields and inserting
 * inherit slots, before it applies inheritance and validates. The operation helpers compute in
 * int, wrap the result to the field width and clamp it to the given bounds.
 */
#include "stagedata/chara_def.h"

#include <cmath>

#include "stagedata/database_sizes.h"
#include "stagedata/record_util.h"
#include "stagedata/stage_context.h"

using stagedata::IndexBelow;

CharaDef::CharaDef() {
  RegisterFields(RecordVersion);
  SetDefaults();
}

void CharaDef::SetDefaults() {
  // m_nHeldItem is not a registered field; Read and Write handle it separately after the
  // registered body.
  m_nHeldItem = 0;
  Clear();
  m_vecInherit.assign(kInheritGroups, 0);
  m_byGraphicKind = 1;
  m_byDrawPriority = 3;
  m_byAppearEffectMode = 1;
  m_byController = 1;
  m_byKind = 1;
  m_byFacingMoves = 1;
  m_byScale = 1;
  m_nMaxHp = 10;
  m_sSpeed = 10;
  m_nDefence = 0;
  m_byReservedA = 1;
  m_sGraphic = 0;
  m_sX = 0;
  m_sY = 0;
  m_vecConditions.clear();
  m_vecFlows.clear();
}

void CharaDef::RegisterFields(int version) {
  ClearFieldTables();
  AddByte(&m_byTemplateKind);
  AddShort(&m_sTemplateIndex);
  AddString(&m_strName);
  AddByte(&m_byCondMode);
  AddByte(&m_byCondOnce);
  AddByte(&m_byDir);
  AddByte(&m_byExtraCopies);
  AddShort(&m_sOffsetX);
  AddShort(&m_sOffsetStepX);
  AddShort(&m_sOffsetY);
  AddShort(&m_sOffsetStepY);
  AddByte(&m_byMirrorX);
  AddByte(&m_byMirrorY);
  AddShort(&m_sGraphic);
  AddByte(&m_byGraphicKind);
  AddShort(&m_sGraphicRow);
  AddShort(&m_sAnimeSet);
  AddByte(&m_byDrawPriority);
  AddByte(&m_byTransparent);
  AddShort(&m_sAppearEffect);
  // Each version test must match the layout of the file, because a field registered here but
  // missing from an older record would shift every field after it.
  if (version >= 196) AddByte(&m_byAppearEffectOption);
  AddByte(&m_byAppearEffectMode);
  AddShort(&m_sDefeatEffect);
  if (version >= 196) AddByte(&m_byDefeatEffectMode);
  AddByte(&m_byIconShow);
  AddShort(&m_sIcon);
  AddByte(&m_byController);
  AddByte(&m_byInput);
  AddByte(&m_byKind);
  AddByte(&m_bySearchGroup);
  AddByte(&m_byMoveType);
  AddByte(&m_byFacingMoves);
  AddByte(&m_byInvincible);
  if (version >= 285) AddByte(&m_byInvincibleColor);
  AddByte(&m_byBlockChara);
  AddByte(&m_byScale);
  if (version >= 210) AddByte(&m_byScrollSync);
  AddByte(&m_bySightShape);
  AddByte(&m_bySightSize);
  AddInt(&m_nMaxHp);
  AddInt(&m_nMaxSp);
  AddShort(&m_sSpeed);
  if (version >= 201) AddByte(&m_byBoxAType);
  AddInt(&m_nPower);
  AddByte(&m_byImpact);
  AddShort(&m_sHitEffect);
  if (version >= 168) AddInt(&m_nDefence);
  AddByte(&m_byImpactResist);
  AddInt(&m_nScore);
  AddByte(&m_byReservedA);
  AddByte(&m_byActivationGroupOn);
  AddShort(&m_sActivationGroup);
  AddByte(&m_byActivationArea);
  AddByte(&m_byActivationMode);
}

void CharaDef::Read(RecordFile& f) {
  DataRecord::Read(f);
  if (!f.Ok()) return;
  if (!f.ReadInt16(m_sX) || !f.ReadInt16(m_sY) || !f.ReadInt32(m_nHeldItem)) return;
  if (!stagedata::ReadByteList(m_vecInherit, f, false)) return;
  if (!ReadConditionList(m_vecConditions, f)) return;
  if (!ReadFlowDefVector(m_vecFlows, f)) return;
  // Flows marked for test play only are dropped unless KeepTestPlayOnlyFlows says to keep them.
  if (!KeepTestPlayOnlyFlows()) RemoveTestPlayOnlyFlows(m_vecFlows);

  const int v = g_nFileVersion;
  // Groups added by a version inherit from the template by default.
  auto insertFlag = [&](int i) {
    // The list is sized with kInheritGroups, and then a 1 is inserted at slot i, shifting the
    // later flags one place.
    stagedata::SizeBytes(m_vecInherit, kInheritGroups);
    stagedata::InsertByteSlot(m_vecInherit, i, 1);
  };
  if (v < 168) {
    m_nDefence = 0;
    insertFlag(27);
  }
  if (v < 196) {
    m_byAppearEffectOption = 0;
    m_byDefeatEffectMode = 0;
  }
  if (v < 201) {
    m_byBoxAType = 0;
    insertFlag(24);
  }
  // In files before 206, stored box types 2 and above move up by one, so 2 reads as 3; types 0 and
  // 1 keep their values.
  if (v < 206 && m_byBoxAType >= 2) m_byBoxAType = static_cast<std::int8_t>(m_byBoxAType + 1);
  if (v < 210) {
    m_byScrollSync = 0;
    insertFlag(21);
  }
  stagedata::UpgradeGraphicBefore219(v, m_byGraphicKind, m_sGraphic);
  // Older files get invincible colour 1, while SetDefaults leaves it at the value Clear gives.
  if (v < 285) m_byInvincibleColor = 1;

  ApplyInheritance();
  Validate();
}

void CharaDef::Write(RecordFile& f) {
  Validate();
  DataRecord::Write(f);
  f.WriteInt16(m_sX);
  f.WriteInt16(m_sY);
  f.WriteInt32(m_nHeldItem);
  stagedata::WriteByteList(m_vecInherit, f);
  WriteConditionList(m_vecConditions, f);
  WriteFlowDefVector(m_vecFlows, f);
}

void CharaDef::Validate() {
  stagedata::ClearBadTemplate(m_byTemplateKind, m_sTemplateIndex, CharaPaletteOf(m_byTemplateKind));
  const DatabaseSizes& db = GetDatabaseSizes();
  // An out-of-range graphic of kind 4 falls back to 1, not 0; the other out-of-range indices fall
  // back to 0.
  if (m_byGraphicKind == 4 && !IndexBelow(m_sGraphic, db.CharaBitmapCount())) m_sGraphic = 1;
  if (m_byScale <= 0) m_byScale = 1;
  if (!IndexBelow(m_sAnimeSet, db.AnimeSetCount())) m_sAnimeSet = 0;
  if (!IndexBelow(m_sAppearEffect, db.CharaEffectCount())) m_sAppearEffect = 0;
  if (!IndexBelow(m_sDefeatEffect, db.CharaEffectCount())) m_sDefeatEffect = 0;
  if (!IndexBelow(m_sHitEffect, db.EffectCount())) m_sHitEffect = 0;
  // A character with controller 0 keeps no block-character flag and no extra copies.
  if (m_byController == 0) {
    m_byBlockChara = 0;
    m_byExtraCopies = 0;
  }
  for (auto& flow : m_vecFlows) flow.Normalize();
  // Normalize runs first, so a flow that becomes empty after normalizing is also removed.
  std::erase_if(m_vecFlows, [](const FlowDef& d) { return d.IsEmpty(); });
}

void CharaDef::ValidateFlows() {
  for (auto& flow : m_vecFlows) flow.CheckPaletteRefs();
}

double CharaDef::GetOffsetX(int n, int dir) const {
  // The product is taken in int before conversion; with offset 8, step 16 and n = 2 this gives 40,
  // and -40 when dir is 1 and mirroring is on.
  double x = static_cast<double>(n * m_sOffsetStepX + m_sOffsetX);
  return (dir == 1 && m_byMirrorX) ? -x : x;
}

double CharaDef::GetOffsetY(int n, int dir) const {
  double y = static_cast<double>(n * m_sOffsetStepY + m_sOffsetY);
  return (dir == 1 && m_byMirrorY) ? -y : y;
}

namespace {

// The operation on a field of type T (int8 or int16): +, - and x wrap in the
// field's width; a product whose sign came out wrong saturates to the bound
// on its side; the result is then held within [low, high].
template <class T>
T ApplyNarrowOperation(T field, T value, int op, T low, T high) {
  // Widening to int keeps the intermediate result from overflowing before it is cast back to T.
  const int a = field, v = value;
  int r = a;
  switch (op) {
    case 0: r = v; break;
    // The cast wraps; for int8, 100 + 100 becomes -56.
    case 1: r = static_cast<T>(a + v); break;
    case 2: r = static_cast<T>(a - v); break;
    case 3: {
      r = static_cast<T>(a * v);
      const bool sameSign = (a < 0) == (v < 0);
      // For int8, 50 * 3 = 150 wraps to -106; since the operands share a sign, the result
      // saturates to high.
      if (sameSign && r < 0) r = high;
      else if (!sameSign && r > 0) r = low;
      break;
    }
    case 4:
      // A zero divisor leaves the field as it was, though the clamp below still applies.
      if (v != 0) r = static_cast<T>(a / v);
      break;
    case 5:
      if (v != 0) r = static_cast<T>(a % v);
      break;
    case 6: {
      // a x v x 0.01, rounded half away from zero.
      const double p = static_cast<double>(a * v);
      // For a = 50 and v = 25, 1250 * 0.01 = 12.5 rounds to 13; -12.5 rounds to -13.
      r = static_cast<T>(p < 0 ? -static_cast<int>(std::floor(-p * 0.01 + 0.5)) : static_cast<int>(std::floor(p * 0.01 + 0.5)));
      break;
    }
    default: break;
  }
  // The clamp applies to every operation, including plain assignment and unknown ops.
  if (r < low) r = low;
  else if (r > high) r = high;
  return static_cast<T>(r);
}

}  // namespace

// The result is written back through the pointer, which must not be null.
void ApplyByteOperation(std::int8_t* field, std::int8_t value, int op, std::int8_t low, std::int8_t high) {
  *field = ApplyNarrowOperation<std::int8_t>(*field, value, op, low, high);
}

void ApplyShortOperation(std::int16_t* field, std::int16_t value, int op, std::int16_t low, std::int16_t high) {
  *field = ApplyNarrowOperation<std::int16_t>(*field, value, op, low, high);
}
