// Chara commands 2..12: the movement commands over the motion engine, and
// direction, jump, shot and sword.
#include <algorithm>

#include "core/report.h"
#include "flow/cmd_common.h"
#include "flow/motion.h"
#include "project/project_database.h"

namespace {

// The instance's words as the motion engine names them.
enum : int { kInit = 0, kCounter = 1, kAngle = 2, kTargetX = 3, kTargetY = 4, kPrevFacing = 5 };

MotionState Load(const CommandContext& ctx) {
  const CommandInstance& i = *ctx.inst;
  MotionState m;
  m.initialised = i.m_State[kInit];
  m.counter = i.m_State[kCounter];
  m.angle = i.m_State[kAngle];
  m.targetX = i.m_State[kTargetX];
  m.targetY = i.m_State[kTargetY];
  m.prevFacing = i.m_State[kPrevFacing];
  m.framesLeft = i.m_nFramesLeft;
  m.dirKind = i.m_byDirKind;
  m.speed = i.m_dSpeed;
  m.maxSpeed = i.m_dMaxSpeed;
  m.radius = i.m_nRadius;
  m.startAngle = i.m_nStartAngle;
  m.angleX = i.m_dWork[0];
  m.angleY = i.m_dWork[1];
  m.vx = i.m_Motion.vx;
  m.vy = i.m_Motion.vy;
  m.request = i.m_Motion.dir;
  for (const TrailPoint& p : i.m_lstTrail) m.trail.emplace_back(p.x, p.y);
  m.inputDir = ctx.flow ? ctx.flow->m_nStartDirection : 0;
  return m;
}

void Store(CommandContext& ctx, const MotionState& m) {
  CommandInstance& i = *ctx.inst;
  i.m_State[kInit] = m.initialised;
  i.m_State[kCounter] = m.counter;
  i.m_State[kAngle] = m.angle;
  i.m_State[kTargetX] = m.targetX;
  i.m_State[kTargetY] = m.targetY;
  i.m_State[kPrevFacing] = m.prevFacing;
  i.m_nFramesLeft = m.framesLeft;
  i.m_dWork[0] = m.angleX;
  i.m_dWork[1] = m.angleY;
  i.m_Motion.vx = m.vx;
  i.m_Motion.vy = m.vy;
  i.m_Motion.dir = m.request;
  i.m_lstTrail.clear();
  for (const auto& p : m.trail) i.m_lstTrail.push_back({p.first, p.second});
}

template <void (*Step)(Chara&, MotionState&, const cEdMove&)>
int RunMotion(CommandContext& ctx) {
  const cEdMove* mv = ctx.cmd.m_Move.Get();
  if (!ctx.inst || !mv) return 0;  // a command without its movement block does nothing
  MotionState m = Load(ctx);
  Step(ctx.chara, m, *mv);
  Store(ctx, m);
  return 0;
}

int CmdCancelMove(CommandContext& ctx) {
  motion::CancelMove(ctx.chara);
  return 0;
}

int CmdDirection(CommandContext& ctx) {
  Chara& c = ctx.chara;
  if (!motion::ManualFacing(c) || !ctx.inst) return 0;
  StageView& v = *c.m_pView;
  std::int32_t& counter = cmd::Counter(*ctx.inst);
  if (counter == 0) {
    cmd::PlayCommandSe(v, ctx.cmd, c, false);
    const int p = ctx.Param(0);
    if (p == 0) {
      c.m_nDir = 0;
    } else if (p == 1) {
      c.m_nDir = 1;
    } else if (p >= 2 && p <= 9) {
      Chara* t = cmd::TargetSlot(c, (p - 2) / 2 + 1);
      if (t) {
        const bool towards = (p % 2) == 0;
        const bool rightOf = t->ScreenCentreX() > c.ScreenCentreX();
        c.m_nDir = (rightOf == towards) ? 1 : 0;
      }
    } else if (p == 10 || p == 11) {
      // The stored side of the last wall hit (0 left, 1 right) or its
      // opposite. Before the first hit the side is -1: the facing is held
      // within 0 and 1, so the side reads as left and its opposite as right.
      const int side = p == 10 ? c.m_nLastWallSide : 1 - c.m_nLastWallSide;
      c.m_nDir = std::clamp(side, 0, 1);
    }
  }
  cmd::AdvanceWrapped(v, counter);
  return 0;
}

int CmdJump(CommandContext& ctx) {
  if (!ctx.inst) return 0;
  Chara& c = ctx.chara;
  CommandInstance& inst = *ctx.inst;
  std::int32_t& counter = cmd::Counter(inst);
  c.m_bOverrideX = c.m_bOverrideY = 0;
  // What the jump step reads of the command: its steps left and run so far,
  // its sound (an arrangement may have changed it), the key mode and the
  // heights, and for the hero whether the flow's last key condition holds.
  JumpInstance& j = inst.m_Jump;
  j.framesLeft = inst.m_nFramesLeft;
  j.framesRun = counter;
  j.frameCount = inst.m_nTotalFrames;
  j.sound = ctx.cmd.m_sSound;
  j.screenOnly = ctx.cmd.m_byScreenOnly;
  for (int k = 0; k < static_cast<int>(j.params.size()); ++k) j.params[static_cast<std::size_t>(k)] = ctx.Param(k);
  j.hasKeyConditions = 0;
  j.keyHeld = 0;
  if (ctx.flow && ctx.flow->m_pDef && !ctx.flow->m_pDef->m_vecKeyConditions.empty()) {
    j.hasKeyConditions = 1;
    if (const KeyHistories* keys = ctx.engine.KeysFor(c))
      j.keyHeld = TestKeyCondition(*keys, ctx.flow->m_pDef->m_vecKeyConditions.back()) ? 1 : 0;
  }
  c.JumpStep(j);
  // Landing (or a jump given up) ends the command with this step.
  inst.m_nFramesLeft = j.framesLeft;
  ++counter;
  return 0;
}

int CmdShot(CommandContext& ctx) {
  const cEdShot* s = ctx.cmd.m_Shot.Get();
  StageScene* scene = ctx.engine.Scene();
  if (!ctx.inst || !s || !scene) return 0;
  std::int32_t& counter = cmd::Counter(*ctx.inst);
  if (counter == 0) {
    cmd::PlayCommandSe(*scene, ctx.cmd, ctx.chara, true);
    scene->FireShots(ctx.chara, kCmdShot, *s);
  }
  cmd::AdvanceWrapped(*scene, counter);
  return 0;
}

int CmdSword(CommandContext& ctx) {
  const cEdShot* s = ctx.cmd.m_Shot.Get();
  StageScene* scene = ctx.engine.Scene();
  if (!ctx.inst || !s || !scene) return 0;
  std::int32_t& counter = cmd::Counter(*ctx.inst);
  if (counter == 0) {
    cmd::PlayCommandSe(*scene, ctx.cmd, ctx.chara, true);
    // The sword is sized by its type's first frame: a type outside the list
    // or without frames is a data error that closes the program (the checked
    // access reports it and hands back a usable entry for this frame).
    g_ProjectDatabase.m_vecSwordType.At(s->m_byTrajectory).m_vecFrames.At(0);
    scene->SpawnSword(ctx.chara, *s);
  }
  ++counter;
  return 0;
}

}  // namespace

void RegisterMotionCommands() {
  RegisterCharaCommand(kFlowCmdStraightMove, &RunMotion<motion::StraightMoveStep>);
  RegisterCharaCommand(kFlowCmdGroundTurnBack, &RunMotion<motion::GroundTurnBackStep>);
  RegisterCharaCommand(kFlowCmdCircleMove, &RunMotion<motion::CircleMoveStep>);
  RegisterCharaCommand(kFlowCmdCharge, &RunMotion<motion::ChargeStep>);
  RegisterCharaCommand(kFlowCmdHoming, &RunMotion<motion::HomingStep>);
  RegisterCharaCommand(kFlowCmdAvoidOffscreen, &RunMotion<motion::AvoidOffscreenStep>);
  RegisterCharaCommand(kFlowCmdCancelMove, &CmdCancelMove);
  RegisterCharaCommand(kFlowCmdDirection, &CmdDirection);
  RegisterCharaCommand(kFlowCmdJump, &CmdJump);
  RegisterCharaCommand(kFlowCmdShot, &CmdShot);
  RegisterCharaCommand(kFlowCmdSword, &CmdSword);
}
