// A run-time shot: a projectile fired by a character's shot command, or a
// sword swung by its sword command; and the fire request the firing
// patterns fill for each shot.
#pragma once
#include <cstdint>
#include <list>

#include "stage/stage_object.h"
#include "stagedata/ed_shot.h"

class Chara;

// One shot (or one summon) of a salvo, as the firing pattern places it.
struct FireRequest {
  std::int32_t index = 0;
  double speed = 0;        // pixels per frame
  std::int32_t angle = 0;  // extra degrees
  std::int32_t value1 = 0; // range, half-blocks
  std::int32_t value2 = 0; // life, tenths of a second
  double vx = 0, vy = 0;   // pixels per frame
  std::int32_t x = 0, y = 0;
  std::int32_t baseX = 0, baseY = 0;
  std::int32_t stepX = 0, stepY = 0;
  std::int32_t volleyStepX = 0, volleyStepY = 0;
  std::int32_t width = 0, height = 0;
  std::int32_t offsetX = 0, offsetY = 0;
  std::int32_t direction = 0;
};

inline constexpr int kCmdShot = 11;
inline constexpr int kCmdSword = 12;
inline constexpr int kCmdSummonBlock = 13;
inline constexpr int kCmdSummonChara = 14;
inline constexpr int kCmdSummonItem = 15;

class ShotObject : public StageObject {
 public:
  explicit ShotObject(StageView* view = nullptr);
  ShotObject(const ShotObject&) = default;
  ShotObject& operator=(const ShotObject&) = default;
  ~ShotObject() override;

  void OnScaleChanged(int scale) override;
  void AdjustForScale(int newScale, int oldScale, int flags) override;
  void UpdateHitX() override;
  void UpdateHitY() override;

  void InitFromDef(int id, Chara* owner, int cmdKind, const cEdShot& def, const FireRequest& r);
  int Step();
  int MoveX();
  int MoveY();
  int ShotClampX();
  int HitsBlock();
  // Removes this shot's pairs from its target's and owner's link lists.
  void ReleaseLinks();
  void SetAccelComponents(double& ox, double& oy, double vx, double vy) const;
  // Was this character hit by this shot already?
  bool HasHit(int charaId) const;

  std::int32_t m_nOwnerId = 0;
  std::int32_t m_bProjectile = 1;
  std::int32_t m_nRangeLeft = 0;
  std::int32_t m_nLifeLeft = 0;
  std::int32_t m_nPatternTick = 0;
  std::int32_t m_nSwordFrame = 0;
  double m_dAccel = 0;
  double m_dPatternSpeed = 0;
  double m_dVX = 0, m_dVY = 0;
  std::int32_t m_bAccel = 0;
  std::int32_t m_nPatternStart = 0;
  std::int32_t m_nPatternEnd = 0;
  std::int32_t m_bPatternDone = 0;
  double m_dWavePhase = 0;
  double m_dWaveSin = 0, m_dWaveCos = 0;
  RectD m_rcShot;
  std::int32_t m_nHitOfsX = 0, m_nHitOfsY = 0, m_nHitW = 0, m_nHitH = 0;
  std::int32_t m_nBaseHitOfsX = 0, m_nBaseHitOfsY = 0, m_nBaseHitW = 0, m_nBaseHitH = 0;
  // Ids of the characters already hit (ids never dangle when a character goes).
  std::list<std::int32_t> m_lstHit;
  cEdShot m_Def;
  Chara* m_pTarget = nullptr;
  Chara* m_pOwner = nullptr;
  std::int32_t m_bFinished = 0;
  std::int32_t m_nReport = 0;
  std::int8_t m_cReportGroup = 0;
  // Flagged for removal by the interaction pass; erased at its end.
  std::int32_t m_bRemoveFlag = 0;
  // Erased from the shot list at the next safe point.
  std::int32_t m_bRemoved = 0;

 private:
  int SwordStep();
};

// The movement patterns; a trajectory outside the table moves as pattern 0.
void RunShotMovePattern(ShotObject& s);
