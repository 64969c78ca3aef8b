// The motion engine of the movement commands: each handler works out a
// velocity for one sub-step and hands it, with a facing request, to
// ApplyMotion, which adds it to the character's speeds (or accelerates its
// inertial speeds) and asks for the walking, flying or standing animation.
// The stage engine then moves the character.
//
// Units: a sub-step is one of the stage's S steps per frame; speeds are
// pixels per sub-step. Angles are whole degrees: 0 points left, 90 up, 180
// right, 270 down (y grows downward).
#pragma once
#include <cstdint>
#include <deque>
#include <utility>

class Chara;
class cEdMove;
class StageObject;
struct MotionInstance;

// The motion members of a command instance. The flow builder sets speed,
// maximum speed, direction kind, frames, radius (or homing delay) and the
// circle's start angle; the rest is worked out by the handlers.
struct MotionState {
  std::int32_t initialised = 0;  // 0 until the first sub-step
  std::int32_t framesLeft = 0;   // a handler may shorten it
  std::int32_t dirKind = 0;
  double speed = 0;              // pixels per sub-step (circle: degrees per step)
  double maxSpeed = 0;           // accelerate only
  std::int32_t angle = 0;
  std::int32_t targetX = 0, targetY = 0;
  std::int32_t radius = 0;       // circle radius, or the homing delay
  std::int32_t startAngle = 0;
  double angleX = 0, angleY = 0; // running circle angles (times D)
  double vx = 0, vy = 0;
  std::int32_t request = 0;      // 0 none, 1 face left, 2 face right
  std::int32_t counter = 0;      // sub-steps since the reset
  std::int32_t prevFacing = 0;
  std::deque<std::pair<double, double>> trail;  // homing samples
  std::int32_t inputDir = 0;     // the input the flow recorded when it started (0..8)
};

namespace motion {

// 1 / sqrt(2), computed once.
double DiagonalFactor();

// The manual-facing flag of a character (set: only the direction command
// and forced turns change its facing).
bool ManualFacing(const Chara& c);
// The character was placed facing right.
bool PlacedFacingRight(const Chara& c);

// Direction kind 0..12 to a direction code (2 left, 3 right, 6 up, 7 down,
// 8 up-left, 9 down-left, 10 up-right, 11 down-right); 0 when unusable.
// input is the recorded input direction (kind 12).
int ResolveDirection(const Chara& c, int kind, int input, bool airborne);

void ComputeMoveAngle(const Chara& c, MotionState& m, const cEdMove& mv);
void ComputeMoveTarget(const Chara& c, MotionState& m, const cEdMove& mv);

void DirectionVelocity(const Chara& c, MotionState& m, double s, int kind);
void AngledDirectionVelocity(const Chara& c, MotionState& m, double s, int kind, int angle);
void TargetPointVelocity(const Chara& c, MotionState& m, const cEdMove& mv);
void GroundTurnBackVelocity(Chara& c, MotionState& m);
void AvoidOffscreenVelocity(const Chara& c, MotionState& m, const cEdMove& mv);
// Velocity towards (x, y) on the axes that are not fixed.
void ApproachByAxes(Chara& c, MotionState& m, const cEdMove& mv, StageObject& target, double x, double y);
void ApplyMotion(Chara& c, double vx, double vy, int request, MotionState& m, const cEdMove& mv, int forced);

// The handlers of command types 2 to 8, one sub-step each.
void StraightMoveStep(Chara& c, MotionState& m, const cEdMove& mv);
void GroundTurnBackStep(Chara& c, MotionState& m, const cEdMove& mv);
void CircleMoveStep(Chara& c, MotionState& m, const cEdMove& mv);
void ChargeStep(Chara& c, MotionState& m, const cEdMove& mv);
void HomingStep(Chara& c, MotionState& m, const cEdMove& mv);
void AvoidOffscreenStep(Chara& c, MotionState& m, const cEdMove& mv);
void CancelMove(Chara& c);

}  // namespace motion
