// The root of every run-time object of a playing stage: geometry held as
// doubles in stage pixels, the drawn rectangle on screen, the block cells of
// the body, speeds, scale, movement kind, presence flags and an animation
// player, with the clamps, steps, screen and area tests, motion helpers and
// target searches that characters, items and shots share.
#pragma once
#include <climits>
#include <cstdint>
#include <list>
#include <vector>

#include "stage/anim_seq.h"
#include "stage/stage_view.h"

class cEdMove;
class StageSideRecord;
class Chara;

// What a motion command hands to the approach helpers: the offsets of its
// aim point, its speed, its movement block, and the outputs it moves by.
struct MotionInstance {
  double ox = 0, oy = 0;
  double speed = 0;
  const cEdMove* move = nullptr;
  double vx = 0, vy = 0;
  std::int32_t dir = 0;  // 0 none, 1 left, 2 right
};

class StageObject {
 public:
  explicit StageObject(StageView* view = nullptr);
  StageObject(const StageObject&) = default;
  StageObject& operator=(const StageObject&) = default;
  virtual ~StageObject();

  virtual void Assign(const StageObject& other) { *this = other; }
  virtual void SetScale(int newScale, int oldScale, int flags);
  virtual void OnScaleChanged(int scale) {}
  virtual void AdjustForScale(int newScale, int oldScale, int flags) {}
  virtual void UpdateHitX() {}
  virtual void UpdateHitY() {}
  virtual int SetCentre(int x, int y) { return 0; }
  virtual void OnArrive(int x, int y, MotionInstance& m) {}
  virtual int SetCentreX(int x) { return 0; }
  virtual void OnArriveX(int x, MotionInstance& m) {}
  virtual int SetCentreY(int y) { return 0; }
  virtual void OnArriveY(int y, MotionInstance& m) {}

  void Init(int id, int attrA, int attrB, int kind, int graphic, const AnimEntry* const* anim, int firstSeq, int ofsX,
            int ofsY, int width, int height, int drawW, int drawH, int dir, int moveKind, int copyIndex);
  void SetMoveKind(int kind);
  void ShiftForScale(int newScale, int oldScale, int flags);
  void ShiftXForScale(int newScale, int oldScale);
  int ClampX(int mode);
  int ClampY(int mode);
  int MoveStepX(int mode);
  int MoveStepY(int mode);
  void UpdateHitRect();
  int IsOnScreen() const;
  int IsOnScreenAxes(int skipX, int skipY) const;
  int IsInsideBounds(int mode) const;
  int IsOutOfArea(const StageSideRecord& rule) const;
  void ApplyGravity();
  void DecayCarry(double& v, int enable) const;
  int FacingSign() const { return m_nDir == 1 ? 1 : -1; }
  int CornerBlocksHit();
  void EmitPoint(double& x, double& y, const MotionInstance& m) const;
  void Approach(MotionInstance& m, StageObject* target, double tx, double ty, int withScroll, int testArrival);
  void ApproachX(MotionInstance& m, StageObject* target, double tx, int withScroll, int testArrival);
  void ApproachY(MotionInstance& m, StageObject* target, double ty, int withScroll, int testArrival);
  Chara* FindNearestTarget(std::vector<Chara*>& list);
  // The cells of the body edges (after a move of an edge).
  void UpdateCellsX();
  void UpdateCellsY();
  int ScreenCentreX() const { return m_rcScreen[0] + m_nDrawW / 2; }
  int ScreenCentreY() const { return m_rcScreen[1] + m_nDrawH / 2; }
  // The current scale (the width over the base width, 1 when unscaled).
  int Scale() const { return m_nScale; }

  StageView* m_pView = nullptr;
  std::int32_t m_nId = 0;
  std::int32_t m_nLife = INT_MAX;
  std::int32_t m_nDir = 0;
  std::int16_t m_sCopyIndex = 0;
  std::int32_t m_nGraphic = 0;
  std::int32_t m_nSpare = 0;
  cAnimSeq m_Anim;
  std::int32_t m_rcScreen[4] = {0, 0, 0, 0};
  std::int32_t m_nOfsX = 0, m_nOfsY = 0;
  std::int32_t m_nDrawW = 0, m_nDrawH = 0;
  std::int32_t m_nBaseOfsX = 0, m_nBaseOfsY = 0, m_nBaseDrawW = 0, m_nBaseDrawH = 0;
  std::int32_t m_nSpare2 = 0;
  std::int32_t m_nAttrA = 0, m_nAttrB = 0, m_nKind = 0;
  double m_dX = 0, m_dY = 0;
  double m_dRight = 0, m_dBottom = 0;
  std::int32_t m_nCellL = 0, m_nCellT = 0, m_nCellR = 0, m_nCellB = 0;
  double m_dSpeedX = 0, m_dSpeedY = 0;
  double m_dCarryX = 0, m_dCarryY = 0;
  double m_dCarryDecay = 0;
  double m_dSpare = 0;
  std::int32_t m_bDecayX = 0, m_bDecayY = 0;
  std::int32_t m_bWithScroll = 0;
  std::int32_t m_nWidth = 0, m_nHeight = 0;
  std::int32_t m_nBaseWidth = 0, m_nBaseHeight = 0;
  std::int32_t m_bFlying = 0;
  std::uint8_t m_byBlockMode = 1;
  std::int32_t m_bPresent = 0;
  std::int32_t m_bOnScreen = 0;
  std::uint8_t m_byFlag = 0;
  std::int32_t m_nScale = 1;
  // The movement type 0..3 SetMoveKind last accepted.
  std::int32_t m_nMoveKind = 0;

 protected:
  int ClampAxis(int mode, bool vertical);
};

// Converts an impact into two speeds (out sx, sy) along the direction (dx, dy).
void ImpactToSpeed(StageView& view, double& sx, double& sy, int power, double dx, double dy, double* third);
// The approach of a mover from (fx, fy) towards a point of target (screen
// coordinates): the scroll speed counts by whether target and the mover
// (withScroll, its own flag) carry with the scroll.
int ComputeApproachSpeed(StageView& view, double& vx, double& vy, int& dir, StageObject* target, double fx, double fy,
                         double tx, double ty, double speed, int withScroll, int noFlee, int testArrival);
int ApproachStepX(StageView& view, double& vx, double& vy, int& dir, StageObject* target, double from, double to,
                  double speed, int withScroll, int testArrival);
int ApproachStepY(StageView& view, double& vx, double& vy, int& dir, StageObject* target, double from, double to,
                  double speed, int withScroll, int testArrival);
double WaveOffset(double D, double amplitude, double frequency, double& phase, double step, double offset);
double WaveOffsetY(double D, double amplitude, double frequency, double& phase, double step, double offset);
double DegreesPerFrame(double D, double value);
void RangeInterval(int& low, int& high, int start, int size, int back, int forward, int wholeBody);

struct RangeAxisTest {
  int start = 0, size = 0, targetLow = 0, targetHigh = 0, inset = 0, back = 0, forward = 0, wholeBody = 0, axisY = 0;
  const StageObject* object = nullptr;
};
int TestRangeAxis(const RangeAxisTest& t, int compat733);

// Target searches (the set-target command). comparison 0..7 as the flows'.
struct TargetFilter {
  int groupOn = 0, group = 0;
  int valueOn = 0, valueIndex = 0, value = 0, comparison = 0;
  int excludeSelf = 0, excludeSide1 = 0, excludeSide2 = 0, excludeFlagged = 0;
  int ownId = 0;
};
int CompareTargetValue(int v, int c, int comparison);
Chara* FindTargetChara(std::vector<Chara*>& list, const TargetFilter& f);
struct KeyedChara {
  Chara* chara = nullptr;
  std::int32_t key = 0;
};
Chara* FindTargetCharaInMap(std::vector<KeyedChara>& pairs, int key, int kindFilterOff, int kind, const TargetFilter& f);
Chara* FindNearestChara(double x, double y, std::vector<Chara*>& list, int scope, const TargetFilter& f);
Chara* FindNearest(StageView& view, double x, double y, std::vector<Chara*>& list);
