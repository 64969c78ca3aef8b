// The flow executor: building the run-time flows of a character, firing
// triggers, running flows once per pass, stopping and removing them, and the
// running animations the flows start.
#include <algorithm>

#include "core/numeric.h"
#include "core/report.h"
#include "flow/conditions.h"
#include "flow/effect_runtime.h"
#include "flow/screen_effects.h"
#include "flow/stage_flow_hooks.h"
#include "flow/stage_flow_hooks_adapters.h"
#include "project/project_database.h"
#include "project/system_data.h"
#include "stage/chara.h"
#include "stage/hero.h"
#include "stage/stage_scene.h"
#include "stagedata/stage_record.h"

namespace {

// Returns parameter n of the command, or 0 when n is negative or past the end; for example, with
// three parameters, n = 5 gives 0, so callers can read any index without a size check.
std::int32_t ParamOf(const FlowCommand& c, int n) {
  return n >= 0 && static_cast<std::size_t>(n) < c.m_vecParams.size() ? c.m_vecParams[static_cast<std::size_t>(n)] : 0;
}

// A message command that follows on from the previous one without its opening.
bool IsFollowUpMessage(const FlowCommand& c) {
  // Both parameters 15 and 6 must be 0; a missing parameter counts as 0 through ParamOf.
  return c.m_byKind == kFlowCmdMessage && ParamOf(c, 15) == 0 && ParamOf(c, 6) == 0;
}

// Gives null for 0, for negative numbers and for numbers at or past the end of the project's
// animation list, so callers treat all of them as "no animation".
const AnimeSetSlot* AnimeEntry(int n) {
  auto& list = g_ProjectDatabase.m_vecAnime;
  if (n <= 0 || n >= list.Count()) return nullptr;
  return &list[static_cast<std::size_t>(n)];
}

// Tenths of a second of an animation before its first lock-start frame.
int AnimeDuration(int n) {
  // An unknown number gives 0. The sum runs in 64 bits and is clamped to 0..1000000 before
  // narrowing; for example, frame times 3 and 4 followed by a lock-start frame give 7.
  const AnimeSetSlot* a = AnimeEntry(n);
  if (!a) return 0;
  std::int64_t d = 0;
  for (const auto& f : a->m_vecFrames) {
    if (f.m_bLockStart) break;
    d += f.m_nTime;
  }
  return static_cast<int>(std::clamp<std::int64_t>(d, 0, 1000000));
}

// Switch 0 means "no switch". The held flag is not cleared here: RunFlows clears every released
// switch at the end of the character's pass.
void ReleaseSwitch(Chara& owner, int sw) {
  if (sw == 0) return;
  owner.m_vecSwitchReleased.At(sw) = 1;
  owner.m_bSwitchesReleased = 1;
}

}  // namespace

// m_ownCommon (1001 zeroed values) and m_nOwnLives serve until SetCommonValues or SetLives points
// elsewhere. The engine registers itself as the view's hooks, so the view must outlive it.
StageFlowEngine::StageFlowEngine(StageView& view)
    : m_view(view),
      m_ownCommon(1001, 0),
      m_pContext(std::make_unique<StageFlowContext>(*this)),
      m_pOverlays(std::make_unique<StageOverlays>(view)),
      m_pScreen(std::make_unique<ScreenEffectPlayer>(view)) {
  BuildActionParamTable();
  m_view.SetHooks(this);
}

StageFlowEngine::~StageFlowEngine() {
  // Unhooks only if the view still points at this engine, so destroying an older engine does not
  // detach a newer one on the same view.
  if (&m_view.Hooks() == this) m_view.SetHooks(nullptr);
}

// Null when the view is not a StageScene.
StageScene* StageFlowEngine::Scene() { return dynamic_cast<StageScene*>(&m_view); }
FlowContext& StageFlowEngine::Context() { return *m_pContext; }

void StageFlowEngine::SetCommonValues(CheckedArray<std::int32_t>* values) { m_pCommon = values; }
void StageFlowEngine::SetLives(std::int32_t* lives) { m_pLives = lives; }
// Passing null to SetCommonValues or SetLives falls back to the engine's own storage.
CheckedArray<std::int32_t>& StageFlowEngine::CommonValues() { return m_pCommon ? *m_pCommon : m_ownCommon; }
std::int32_t& StageFlowEngine::Lives() { return m_pLives ? *m_pLives : m_nOwnLives; }

// Heroes read the input device numbered by m_nAttrB; every other character reads device 0. The
// result is null when no key source is set.
const KeyHistories* StageFlowEngine::KeysFor(Chara& c) const {
  if (!m_pKeys) return nullptr;
  return m_pKeys->Device(c.IsHero() ? c.m_nAttrB : 0);
}

// Returns the first p in 0..9 whose run 0 is active. No active direction and no key source both
// give 0.
int StageFlowEngine::InputDirection(Chara& c) const {
  if (const KeyHistories* in = KeysFor(c))
    for (int p = 0; p < 10; ++p)
      if (in->Run(p, 0).active) return p;
  return 0;
}

// A missing flow state, or one of another type, is replaced by a fresh FlowState. The actor is
// rebound on every call, so a copied character's actor points at the copy. The switch-started
// flags are reset only when their count is wrong.
FlowState& StageFlowEngine::RawState(Chara& c) {
  auto* st = dynamic_cast<FlowState*>(c.m_pFlowState.get());
  if (!st) {
    c.m_pFlowState = std::make_unique<FlowState>();
    st = static_cast<FlowState*>(c.m_pFlowState.get());
  }
  if (!st->m_pActor) st->m_pActor = std::make_unique<CharaActor>(this, &c);
  else st->m_pActor->Rebind(this, &c);
  if (st->m_vecSwitchStarted.Count() != kFlowSwitchCount) st->m_vecSwitchStarted.assign(kFlowSwitchCount, 0);
  return *st;
}

// Detects moved or replaced definitions by comparing the stored data pointer and size. Same size
// rebinds and keeps the run-time state of each flow; a different size rebuilds every flow and
// loses it.
FlowState& StageFlowEngine::State(Chara& c) {
  FlowState& st = RawState(c);
  auto& defs = c.m_Def.m_vecFlows;
  if (st.m_pBoundDefs != static_cast<const void*>(defs.data()) || st.m_nBoundCount != defs.size()) {
    // The definitions moved (a copied character) or were replaced.
    if (st.m_vecFlow.size() == defs.size()) BindFlowDefs(c);
    else BuildFlows(c, defs, 0, -1);
  }
  return st;
}

FlowActor& StageFlowEngine::Actor(Chara& c) { return *RawState(c).m_pActor; }

Chara* StageFlowEngine::CharaOf(FlowActor* actor) {
  auto* a = dynamic_cast<CharaActor*>(actor);
  return a ? a->GetChara() : nullptr;
}

bool StageFlowEngine::InPass(const Chara& c) const {
  return std::find(m_vecInPass.begin(), m_vecInPass.end(), &c) != m_vecInPass.end();
}

// --- Construction ---

void StageFlowEngine::InitInstance(Chara& c, CommandInstance& inst, FlowCommand& cmd) {
  // The copy index n scales every "step" field, so each copy of a character can differ. The speed
  // factor falls back to 1 when it is 0 or negative.
  const int n = c.m_sCopyIndex;
  const int N = m_view.N();
  const double D = m_view.St().m_dSpeedFactor > 0 ? m_view.St().m_dSpeedFactor : 1.0;
  inst = CommandInstance{};
  inst.m_pCommand = &cmd;
  // For example, time step 2, copy index 1, time 5 and N = 2 give (2·1 + 5)·2·6 = 84 frames.
  inst.m_nTotalFrames = (cmd.m_sUseTimeStep * n + cmd.m_sUseTime) * N * 6;
  cEdMove* mv = cmd.m_Move.Get();
  if (mv) {
    // Speeds are stored in tenths and divided by the speed factor: a time of 15 at D = 1 gives 1.5
    // per frame.
    inst.m_dSpeed = (mv->m_sTimeStep * n + mv->m_sTime) * 0.1 / D;
    if (mv->m_bySecondTimeUsed) inst.m_dMaxSpeed = mv->m_sSecondTime * 0.1 / D;
    inst.m_byDirKind = mv->m_byDirection;
  }
  const bool c695 = m_view.Sys().m_bCompat695 != 0;
  // Speed and time from a distance. A time of 0 counts as one step, a speed
  // of 0 keeps the time: nothing divides by 0.
  auto speedTime = [&]() {
    if (!mv) return;
    // A distance unit of 1 is raw; any other unit multiplies by 16. Mode 1 derives the speed from
    // the time, mode 2 the time from the speed; for example, distance 3 in unit 0 is 48, and at
    // speed 2 that is 24 frames.
    const int d0 = mv->m_sDistanceStep * n + mv->m_sDistance;
    const double d = mv->m_byDistanceUnit == 1 ? d0 : d0 * 16.0;
    if (mv->m_byTimingMode == 1) {
      inst.m_dSpeed = d / std::max(inst.m_nTotalFrames, 1);
    } else if (mv->m_byTimingMode == 2) {
      if (inst.m_dSpeed == 0) return;
      int t = TruncToInt(d / inst.m_dSpeed);
      // Without m_bCompat695 a negative time is made positive. INT32_MIN becomes INT32_MAX because
      // negating it would overflow.
      if (t < 0 && !c695) t = t == INT32_MIN ? INT32_MAX : -t;
      inst.m_nTotalFrames = t;
    }
  };
  switch (cmd.m_byKind) {
    case kFlowCmdStraightMove:
    case kFlowCmdGroundTurnBack:
    case kFlowCmdCharge:
    case kFlowCmdAvoidOffscreen:
      if (mv && mv->m_byTimingMode != 0) speedTime();
      break;
    case kFlowCmdHoming:
      if (!mv) break;
      inst.m_nRadius = (mv->m_sRadiusStep * n + mv->m_sRadius) * N;
      if (mv->m_byTimingMode != 0) speedTime();
      break;
    case kFlowCmdCircleMove: {
      if (!mv) break;
      int offset = 0;
      auto swap01 = [&]() {
        if (inst.m_byDirKind == 0) inst.m_byDirKind = 1;
        else if (inst.m_byDirKind == 1) inst.m_byDirKind = 0;
      };
      // With m_byDir equal to 1, an X mirror swaps direction kinds 0 and 1 and turns the circle by
      // 180 degrees; a Y mirror swaps them again, so both mirrors together keep the direction but
      // still add the 180.
      if (c.m_Def.m_byDir == 1) {
        if (mv->m_byMirrorX) {
          swap01();
          offset = 180;
        }
        if (mv->m_byMirrorY) swap01();
      }
      // The radius is clamped to 0..20 before scaling, so the stored radius is at most 20·16·N.
      const int radius = std::clamp(mv->m_sRadiusStep * n + mv->m_sRadius, 0, 20);
      inst.m_nRadius = radius * 16 * N;
      inst.m_nStartAngle = (offset + mv->m_sAngleStep * n + mv->m_sAngle) * N;
      inst.m_nEndAngle = (offset + mv->m_sDistanceStep * n + mv->m_sDistance) * N;
      // The sign of the span is chosen by comparing the unstepped end and start values. For
      // example, angle 0 and distance 90 with N = 1 give a span of 90; over 30 frames at D = 1
      // that is 3 per frame.
      const int span = mv->m_sDistance > mv->m_sAngle ? inst.m_nEndAngle - inst.m_nStartAngle
                                                      : inst.m_nStartAngle - inst.m_nEndAngle;
      if (mv->m_byTimingMode == 0) {
        inst.m_dSpeed = span / static_cast<double>(std::max(inst.m_nTotalFrames, 1)) / D;
      } else if (mv->m_byTimingMode == 1 && inst.m_dSpeed != 0) {
        int t = TruncToInt(span / inst.m_dSpeed / D);
        if (t < 0) t = t == INT32_MIN ? INT32_MAX : -t;
        inst.m_nTotalFrames = t;
      }
      break;
    }
    case kFlowCmdJump: {
      const int h = ParamOf(cmd, 2);
      // Parameter 2 sets the jump height and is passed to JumpVelocityFromHalfCells and
      // JumpTimeFromHeight, along with whether the character is a player.
      inst.m_dSpeed = JumpVelocityFromHalfCells(m_view, h, c.IsPlayer());
      // The stored command's base time becomes the jump's time.
      cmd.m_sUseTime = static_cast<std::int16_t>(JumpTimeFromHeight(m_view, h, c.IsPlayer()));
      inst.m_nTotalFrames = cmd.m_sUseTime * N * 6;
      JumpInstance& j = inst.m_Jump;
      j.speed = inst.m_dSpeed;
      j.frameCount = inst.m_nTotalFrames;
      // Jump parameters past the command's own list are 0 through ParamOf.
      for (int k = 0; k < static_cast<int>(j.params.size()); ++k) j.params[static_cast<std::size_t>(k)] = ParamOf(cmd, k);
      break;
    }
    default: break;
  }
}

// Schedules each command's animation so that it ends where the command starts. t is command j's
// start frame, the sum of the earlier commands that use time.
void StageFlowEngine::BuildCues(Chara& c, Flow& f) {
  const int N = m_view.N();
  f.m_vecCues.clear();
  int t = 0;
  for (int j = 0; j < f.m_vecInst.Count(); ++j) {
    const CommandInstance& inst = f.m_vecInst[static_cast<std::size_t>(j)];
    const FlowCommand& cmd = *inst.m_pCommand;
    const cEdMove* mv = cmd.m_Move.Get();
    // Only commands with an animation count, and only those with no move or with move animation
    // mode 2.
    if (cmd.m_sAnime != 0 && (!mv || mv->m_byAnimation == 2)) {
      const int D = AnimeDuration(cmd.m_sAnime);
      std::int64_t L = static_cast<std::int64_t>(D) * 6 * N;
      AnimeCue cue;
      cue.anime = cmd.m_sAnime;
      cue.hold = static_cast<std::int16_t>(cmd.m_sUseTime * 6);
      cue.holdLoop = (cmd.m_byKind == kFlowCmdJump || cmd.m_byKind == kFlowCmdSword) ? 0 : 1;
      bool placed = false;
      // Walks back over earlier commands that use time until their frames cover the animation's
      // length L; then the animation starts early enough to end exactly at t.
      for (int k = j - 1; k >= 0; --k) {
        const CommandInstance& e = f.m_vecInst[static_cast<std::size_t>(k)];
        if (e.m_pCommand->m_byZeroUseTime) continue;
        L -= e.m_nTotalFrames;
        if (L <= 0) {
          cue.start = cue.startCopy = t - D * 6 * N;
          cue.skip = 0;
          cue.length = static_cast<std::int16_t>(D * 6);
          placed = true;
          break;
        }
      }
      // Otherwise the earlier commands are too short: the animation starts at frame 0 with its
      // first L/N frames skipped. For example, D = 2 and N = 1 give L = 12; one earlier 8-frame
      // command leaves 4, so skip 4, length 8. For the first command, skip equals the whole length
      // and the length is 0.
      if (!placed) {
        const std::int64_t skip = std::min<std::int64_t>(L / N, static_cast<std::int64_t>(D) * 6);
        cue.start = cue.startCopy = 0;
        cue.skip = static_cast<std::int16_t>(skip);
        cue.length = static_cast<std::int16_t>(D * 6 - skip);
      }
      f.m_vecCues.push_back(cue);
    }
    // Parallel commands add no time, so they do not move the start of later commands.
    if (!cmd.m_byZeroUseTime) t += inst.m_nTotalFrames;
  }
}

// Reconnects every flow to its definition by pointer. Instances are reinitialised only when a
// flow's command count changed; otherwise their run state stays. The recorded data pointer and
// size let State detect the next move.
void StageFlowEngine::BindFlowDefs(Chara& c) {
  FlowState& st = RawState(c);
  auto& defs = c.m_Def.m_vecFlows;
  if (st.m_vecFlow.size() != defs.size()) st.m_vecFlow.resize(defs.size());
  for (std::size_t i = 0; i < st.m_vecFlow.size(); ++i) {
    Flow& f = st.m_vecFlow[i];
    FlowDef& d = defs[i];
    f.m_nIndex = static_cast<std::int32_t>(i);
    f.m_pDef = &d;
    f.m_vecKeys.resize(d.m_vecKeyConditions.size());
    for (std::size_t j = 0; j < f.m_vecKeys.size(); ++j) f.m_vecKeys[j] = &d.m_vecKeyConditions[j];
    if (f.m_vecInst.size() != d.m_vecCommands.size()) {
      f.m_vecInst.assign(d.m_vecCommands.size(), CommandInstance{});
      for (std::size_t j = 0; j < f.m_vecInst.size(); ++j) InitInstance(c, f.m_vecInst[j], d.m_vecCommands[j]);
    }
    for (std::size_t j = 0; j < f.m_vecInst.size(); ++j) f.m_vecInst[j].m_pCommand = &d.m_vecCommands[j];
  }
  st.m_pBoundDefs = defs.data();
  st.m_nBoundCount = defs.size();
}

// add == 0 replaces the whole list: defsIn is copied in unless it is the character's own list,
// loops are expanded, and every flow restarts. Otherwise expanded copies are inserted at position,
// and a negative or too-large position appends. Returns the number of flows built.
int StageFlowEngine::BuildFlows(Chara& c, const CheckedArray<FlowDef>& defsIn, int add, int position) {
  FlowState& st = RawState(c);
  auto& own = c.m_Def.m_vecFlows;
  std::size_t base = 0, count = 0;
  if (add == 0) {
    if (&defsIn != &own) own = defsIn;
    for (FlowDef& d : own) ExpandAllLoops(d.m_vecCommands);
    st.m_vecFlow.clear();
    st.m_vecFlow.resize(own.size());
    count = own.size();
  } else {
    CheckedArray<FlowDef> copies = defsIn;
    for (FlowDef& d : copies) ExpandAllLoops(d.m_vecCommands);
    base = (position < 0 || static_cast<std::size_t>(position) >= own.size()) ? own.size()
                                                                               : static_cast<std::size_t>(position);
    count = copies.size();
    own.insert(own.begin() + static_cast<std::ptrdiff_t>(base), copies.begin(), copies.end());
    st.m_vecFlow.insert(st.m_vecFlow.begin() + static_cast<std::ptrdiff_t>(base), count, Flow{});
  }
  for (std::size_t i = base; i < base + count; ++i) {
    Flow& f = st.m_vecFlow[i];
    FlowDef& d = own[i];
    // Each new flow takes a fresh serial from the character. Animation runs are dropped by this
    // serial when the flow is removed.
    f.m_nSerial = c.m_nNextFlowKey++;
    f.m_vecInst.assign(d.m_vecCommands.size(), CommandInstance{});
    for (std::size_t j = 0; j < f.m_vecInst.size(); ++j) InitInstance(c, f.m_vecInst[j], d.m_vecCommands[j]);
    // Inserted flows that do not require the key to be held start with keyEdge 1.
    if (add != 0) f.m_Keys.keyEdge = d.m_byKeyHold ? 0 : 1;
  }
  // Binding comes before BuildCues because the cues read each instance's command pointer.
  BindFlowDefs(c);
  for (std::size_t i = base; i < base + count; ++i) BuildCues(c, st.m_vecFlow[i]);
  return static_cast<int>(count);
}

void StageFlowEngine::BuildFlows(Chara& c) { BuildFlows(c, c.m_Def.m_vecFlows, 0, -1); }

// Stops the flow, drops the animation runs it started, then erases it from both parallel lists.
// Rebinding follows because every later definition has moved.
void StageFlowEngine::RemoveFlowNow(Chara& c, int index) {
  FlowState& st = State(c);
  Flow& f = st.m_vecFlow.At(index);
  if (index < 0 || index >= st.m_vecFlow.Count()) return;
  StopFlow(c, f);
  DropAnimeByOwner(c, f.m_nSerial);
  st.m_vecFlow.erase(st.m_vecFlow.begin() + index);
  c.m_Def.m_vecFlows.erase(c.m_Def.m_vecFlows.begin() + index);
  BindFlowDefs(c);
}

void StageFlowEngine::RemoveFlow(Chara& c, int index) {
  FlowState& st = State(c);
  if (index < 0 || index >= st.m_vecFlow.Count()) {
    (void)st.m_vecFlow.At(index);  // reports the bad index
    return;
  }
  // m_vecInPass lists the characters whose flows are being run; nested runs push further entries.
  if (InPass(c)) {
    // The flows of c are being run: erasing now would pull the vector away
    // from under the pass. The pass erases it at its end.
    Flow& f = st.m_vecFlow[static_cast<std::size_t>(index)];
    f.m_bDeleteRequested = 1;
    f.m_bBreak = 1;
    c.m_bFlowsToDelete = 1;
    return;
  }
  RemoveFlowNow(c, index);
}

int StageFlowEngine::RemoveFlowGroup(Chara& c, int group) {
  FlowState& st = State(c);
  // The group is truncated to a byte: 257 acts as 1.
  group = static_cast<std::uint8_t>(group);
  // During a pass, flows are only marked for deletion. Group 0 marks every flow and returns 0; any
  // other group returns the first matching index, or -1 if none matched.
  if (InPass(c)) {
    int first = -1;
    for (int i = 0; i < st.m_vecFlow.Count(); ++i) {
      Flow& f = st.m_vecFlow[static_cast<std::size_t>(i)];
      // A flow in group 0 never matches a nonzero group.
      if (group != 0 && (f.m_pDef->m_byGroup == 0 || f.m_pDef->m_byGroup != group)) continue;
      if (first < 0) first = i;
      RemoveFlow(c, i);
    }
    return group == 0 ? 0 : first;
  }
  // Group 0 outside a pass removes every flow, every definition and all of the character's
  // animation runs, including those not started by a flow.
  if (group == 0) {
    for (Flow& f : st.m_vecFlow) StopFlow(c, f);
    st.m_vecFlow.clear();
    c.m_Def.m_vecFlows.clear();
    c.m_lstAnimRuns.clear();
    BindFlowDefs(c);
    return 0;
  }
  int first = -1;
  for (int i = 0; i < st.m_vecFlow.Count();) {
    const FlowDef* d = st.m_vecFlow[static_cast<std::size_t>(i)].m_pDef;
    if (d->m_byGroup != 0 && d->m_byGroup == group) {
      if (first < 0) first = i;
      // No increment after a removal, because the next flow moves down into index i.
      RemoveFlowNow(c, i);
    } else {
      ++i;
    }
  }
  return first;
}

// --- Execution ---

int StageFlowEngine::StartFlow(Chara& owner, Flow& f) {
  // Resets the position, the frame counter, the message flag and every done flag.
  // m_bStartedThisFrame keeps FireEventFrom from restarting the flow in the same frame.
  FlowState& st = RawState(owner);
  f.m_bRunning = 1;
  f.m_nCurrent = 0;
  f.m_nFrameCounter = 0;
  f.m_bMessageFlag = 0;
  for (CommandInstance& i : f.m_vecInst) i.m_bDone = 0;
  f.m_bStartedThisFrame = 1;
  const FlowDef& d = *f.m_pDef;
  // A flow with trigger 0 and a switch holds that switch until the flow stops. The switch-started
  // flag keeps other trigger-0 flows on the same switch from starting this frame.
  if (const int sw = FlowSwitch(d); d.m_byTrigger == 0 && sw != 0) {
    owner.m_vecSwitchHeld.At(sw) = 1;
    st.m_vecSwitchStarted.At(sw) = 1;
  }
  if (d.m_byTrigger == 25 && !f.m_vecInst.empty()) {
    // Runs to its end at once: only its parallel commands of type 16 and
    // above. The context is the owner's and is put back afterwards.
    ExecutorGuard guard(*this);
    if (!guard.Ok()) {
      // Returns 0 only here, when nesting is too deep; the flow is stopped unrun.
      ReportPrintf("フローの入れ子が深すぎます（%d）", m_nDepth);
      StopFlow(owner, f);
      return 0;
    }
    // Registering the owner as in a pass makes RemoveFlow only mark flows while these commands
    // run.
    m_vecInPass.push_back(&owner);
    m_exec.chara = &owner;
    m_exec.flow = &f;
    m_exec.resultSlot = f.m_nVar.data();
    f.m_bBreak = 0;
    for (f.m_nCurrent = 0; f.m_nCurrent < f.m_vecInst.Count(); ++f.m_nCurrent) {
      CommandInstance& inst = f.m_vecInst[static_cast<std::size_t>(f.m_nCurrent)];
      const FlowCommand& cmd = *inst.m_pCommand;
      // Commands whose kind is below kFlowCmdFlowOperation, and commands that use time, are
      // skipped.
      if (cmd.m_byKind < kFlowCmdFlowOperation || !cmd.m_byZeroUseTime) continue;
      ResetInstance(f, inst);
      // A parallel command uses no time, so one step always finishes it
      // (only the debug log, which is off, would say otherwise).
      (void)StepCommand(f, inst);
      if (f.m_bBreak) break;
      inst.m_bDone = 1;
    }
    m_vecInPass.pop_back();
    StopFlow(owner, f);
  }
  return 1;
}

int StageFlowEngine::StopFlow(Chara& owner, Flow& f) {
  // Returns 0 when the flow was not running and changes nothing; otherwise returns 1.
  if (!f.m_bRunning) return 0;
  f.m_bRunning = 0;
  // Pending arrangements are dropped, so they do not carry into the next start.
  f.m_Arrange.Clear();
  for (CommandInstance& i : f.m_vecInst) i.m_nFramesLeft = 0;
  ReleaseSwitch(owner, FlowSwitch(*f.m_pDef));
  // Unless m_bCompat875 is set, a flow with a trigger other than 0 needs a fresh key edge before
  // it fires again.
  if (!m_view.Sys().m_bCompat875 && f.m_pDef->m_byTrigger != 0) f.m_Keys.keyEdge = 0;
  return 1;
}

void StageFlowEngine::EndFlow(Chara& owner, Flow& f) {
  // The flow stays marked as running but is skipped by RunFlows and by FireEventFrom until
  // m_bEnded is cleared.
  f.m_bEnded = 1;
  if (!f.m_bRunning) return;
  for (CommandInstance& i : f.m_vecInst) i.m_nFramesLeft = 0;
  ReleaseSwitch(owner, FlowSwitch(*f.m_pDef));
}

void StageFlowEngine::PauseFlow(Chara&, Flow& f) { f.m_bPaused = 1; }
void StageFlowEngine::ResumeFlow(Chara&, Flow& f) { f.m_bPaused = 0; }

void StageFlowEngine::ResetInstance(Flow& f, CommandInstance& inst) {
  inst.ResetState();
  // Arrange commands only collect into f.m_Arrange. The next other command takes them once (only
  // when a character is being run) and clears them in either case.
  if (inst.m_pCommand->m_byKind != kFlowCmdArrange) {
    if (!f.m_Arrange.Empty() && m_exec.chara)
      ApplyArrangements(Context(), f.m_Arrange, *inst.m_pCommand, &Actor(*m_exec.chara));
    f.m_Arrange.Clear();
  }
}

void StageFlowEngine::DispatchCommand(Chara& c, Flow& f, CommandInstance& inst) {
  CharaCommandFn fn = GetCharaCommand(inst.m_pCommand->m_byKind);
  // A kind with no handler does nothing, but StepCommand still counts its frames down.
  if (!fn) return;
  CommandContext ctx{*this, c, &f, &inst, *inst.m_pCommand, m_exec.resultSlot};
  ctx.messageFlag = f.m_bMessageFlag;
  fn(ctx);
}

int StageFlowEngine::StepCommand(Flow& f, CommandInstance& inst) {
  m_exec.instance = &inst;
  if (m_exec.chara) DispatchCommand(*m_exec.chara, f, inst);
  // A command whose frame count is 0 or 1 at this step finishes at once; the count never stays
  // below 0.
  if (--inst.m_nFramesLeft <= 0) {
    inst.m_nFramesLeft = 0;
    return 1;
  }
  return 0;
}

int StageFlowEngine::RunFrame(Flow& f) {
  m_exec.flow = &f;
  m_exec.resultSlot = f.m_nVar.data();
  f.m_bBreak = 0;
  // Runs every unfinished command up to the current one. Parallel commands before the current one
  // keep stepping each frame until they finish.
  for (int i = 0; i <= f.m_nCurrent; ++i) {
    if (i >= f.m_vecInst.Count()) continue;
    CommandInstance& inst = f.m_vecInst[static_cast<std::size_t>(i)];
    if (inst.m_bDone) continue;
    const FlowCommand& cmd = *inst.m_pCommand;
    const bool parallel = cmd.m_byZeroUseTime != 0;
    const bool followUp = IsFollowUpMessage(cmd);
    if (inst.m_nFramesLeft == 0) {
      ResetInstance(f, inst);
      // The message flag is cleared when a command that uses time and is not a follow-up message
      // starts, so a follow-up sees it only right after another message.
      if (!followUp && !parallel) f.m_bMessageFlag = 0;
    }
    if (parallel) {
      if (StepCommand(f, inst)) {
        inst.m_bDone = 1;
        if (f.IsLast(i)) return 1;
      }
      // A parallel command at the current position lets the loop go straight on to the next
      // command in the same frame.
      if (i == f.m_nCurrent) f.m_nCurrent = i + 1;
      if (f.m_bBreak) return 0;
      continue;
    }
    if (!StepCommand(f, inst)) {
      if (f.m_bBreak) return 0;
      continue;
    }
    inst.m_bDone = 1;
    if (followUp) f.m_bMessageFlag = 1;
    if (f.IsLast(i)) return 1;
    // A finished timed command moves the position on and ends the frame, so the next command
    // starts next frame.
    ++f.m_nCurrent;
    break;
  }
  if (!f.m_vecInst.empty() && f.m_vecInst.back().m_bDone) return 1;
  // The counter grows only on frames that do not finish the flow. RefreshEffectList compares it
  // with cue.start.
  ++f.m_nFrameCounter;
  return 0;
}

void StageFlowEngine::ClearFrameTriggerFlags(Chara& c) {
  FlowState& st = State(c);
  // Called once per frame per character, so the per-frame firing and switch guards clear.
  for (Flow& f : st.m_vecFlow) f.m_bFiredThisFrame = f.m_bStartedThisFrame = 0;
  std::fill(st.m_vecSwitchStarted.begin(), st.m_vecSwitchStarted.end(), 0);
}

int StageFlowEngine::TestKeys(Chara& c, Flow& f) {
  FlowDef& d = *f.m_pDef;
  // A flow without key conditions always passes.
  if (d.m_vecKeyConditions.empty()) return 1;
  Hero* hero = m_view.PlayingHero();
  // Keys are always read from the playing hero, whoever owns the flow; with no hero or no key
  // source, a keyed flow fails. c.m_nDir == 0 is passed to TestFlowKeys as a flag.
  const KeyHistories* in = hero ? KeysFor(*hero) : nullptr;
  if (!in) return 0;
  bool hold = false;
  const int r = TestFlowKeys(*in, d, f.m_Keys, c.m_nDir == 0, m_view.Sys().m_bCompat669 != 0, hold);
  // A key hold on a flow with a switch holds the switch and marks it for release, so it stays held
  // only until this character's pass ends.
  if (const int sw = FlowSwitch(d); hold && sw != 0) {
    c.m_vecSwitchHeld.At(sw) = 1;
    ReleaseSwitch(c, sw);
  }
  return r;
}

void StageFlowEngine::SetTargetLink(Chara& c, int index, Chara* target) {
  // Only slots 0..3 exist; the list is grown to four on first use.
  if (index < 0 || index > 3) return;
  if (c.m_vecTarget.size() < 4) c.m_vecTarget.resize(4, nullptr);
  Chara*& slot = c.m_vecTarget[static_cast<std::size_t>(index)];
  const LinkEntry e{&c, index};
  // Keeps the back-links: the old target loses this (character, slot) entry, and the new one gains
  // it exactly once. A null target just clears the slot.
  if (slot) {
    auto& v = slot->m_vecLinkedBy;
    v.erase(std::remove(v.begin(), v.end(), e), v.end());
  }
  slot = target;
  if (target && std::find(target->m_vecLinkedBy.begin(), target->m_vecLinkedBy.end(), e) == target->m_vecLinkedBy.end())
    target->m_vecLinkedBy.push_back(e);
}

void StageFlowEngine::FireEventFrom(Chara& c, int kind, Chara* source, int group) {
  FlowState& st = State(c);
  const SystemData& sys = m_view.Sys();
  const bool c525 = sys.m_bCompat525 != 0, c744 = sys.m_bCompat744 != 0, c861 = sys.m_bCompat861 != 0;
  // Firing may happen inside another run (a command that hits something):
  // whatever ran before is put back afterwards.
  ExecutorGuard guard(*this);
  m_exec.chara = &c;
  for (int i = 0; i < st.m_vecFlow.Count(); ++i) {
    Flow* f = &st.m_vecFlow[static_cast<std::size_t>(i)];
    m_exec.resultSlot = f->m_nVar.data();
    FlowDef& d = *f->m_pDef;
    if (d.m_byTrigger != kind) continue;
    // With m_bCompat744 and without m_bCompat525, a flow is tested at most once per frame even if
    // its tests fail. Without both, it is skipped once already fired, and m_bCompat861 marks it
    // before the tests. With m_bCompat525 there is no per-frame check.
    if (c744 && !c525) {
      if (f->m_bFiredThisFrame) continue;
      f->m_bFiredThisFrame = 1;
    }
    if (f->m_bRunning || f->m_bPaused || f->m_bEnded || f->m_bStartedThisFrame) continue;
    // A trigger-0 flow waits while its switch is held or was started this frame.
    if (const int sw = FlowSwitch(d); kind == 0 && sw != 0) {
      if (c.m_vecSwitchHeld.At(sw)) continue;
      if (st.m_vecSwitchStarted.At(sw)) continue;
    }
    // Group 0 or a negative group matches any flow.
    if (group >= 1 && d.m_byGroup != group) continue;
    if (!c744 && !c525) {
      if (f->m_bFiredThisFrame) continue;
      if (c861) f->m_bFiredThisFrame = 1;
    }
    FlowActor& actor = Actor(c);
    // A target slot outside the four is no slot: the flow is tested as
    // without the source-as-target option.
    if (d.m_byTargetFromSource && source && d.m_byTargetSlot <= 3) {
      const int slot = d.m_byTargetSlot;
      if (c.m_vecTarget.size() < 4) c.m_vecTarget.resize(4, nullptr);
      Chara* old = c.m_vecTarget[static_cast<std::size_t>(slot)];
      SetTargetLink(c, slot, source);
      const bool ok = TestFlowConditions(Context(), d, f->m_byLatch, &actor, f->m_nVar.data()) && TestKeys(c, *f);
      if (!ok) {
        SetTargetLink(c, slot, old);
        continue;
      }
    } else if (!TestFlowConditions(Context(), d, f->m_byLatch, &actor, f->m_nVar.data()) || !TestKeys(c, *f)) {
      continue;
    }
    f = &st.m_vecFlow[static_cast<std::size_t>(i)];
    // Without m_bCompat861 the flag is set only when the flow starts.
    if (!c861) f->m_bFiredThisFrame = 1;
    // The direction pressed at firing time is what CapturedInputDirection later returns.
    f->m_nStartDirection = InputDirection(c);
    StartFlow(c, *f);
  }
  // After the loop the context is what it was before firing (none, outside a pass).
}

void StageFlowEngine::FireEvent(Chara& c, int trigger, Chara* source, int group) {
  FireEventFrom(c, trigger, source, group);
}

// The flow pass of a character. When the pass ends early (the character was
// removed, or its HP ran out), the pending flow changes, deletions and switch
// releases wait for its next pass: the character is leaving play or dying.
int StageFlowEngine::RunFlows(Chara& c, int dying) {
  FlowState& st = State(c);
  ExecutorGuard guard(*this);
  m_exec.chara = &c;
  // Cues are started before the flows run, so a cue whose start equals the current frame counter
  // begins this frame.
  RefreshEffectList(c);
  m_vecInPass.push_back(&c);
  int result = 0;
  for (int i = 0; i < st.m_vecFlow.Count(); ++i) {
    Flow& f = st.m_vecFlow[static_cast<std::size_t>(i)];
    if (!f.m_bRunning) continue;
    if (f.m_vecInst.empty()) {
      StopFlow(c, f);
      continue;
    }
    const int trig = f.m_pDef->m_byTrigger;
    // While dying, only flows with trigger 5 run.
    if (f.m_bPaused || f.m_bEnded || (dying && trig != 5)) continue;
    if (RunFrame(f) == 1) StopFlow(c, st.m_vecFlow[static_cast<std::size_t>(i)]);
    // The pass stops after any flow that removes a character other than the hero. It also stops
    // when HP reaches 0 outside dying and the flow's trigger is not 5.
    const bool removed = !c.IsHero() && (c.m_bRemoved || c.m_bRemoveRequest);
    if (removed || (!dying && trig != 5 && c.m_nHp <= 0)) {
      result = 1;
      break;
    }
  }
  m_vecInPass.pop_back();
  if (result) return 1;
  // Clears the run context before queued item commands run, so those run outside any flow.
  m_exec = ExecutorContext{};
  if (c.IsHero()) {
    Hero& h = static_cast<Hero&>(c);
    std::vector<FlowCommand> queued;
    // Swapping empties the queue first: commands queued while these run wait for the next pass.
    queued.swap(h.m_PendingItemCmds);
    for (const FlowCommand& cmd : queued) ItemCmdChangeFlow(h, cmd, 1);
  }
  if (c.m_bFlowsToDelete) {
    for (int i = 0; i < st.m_vecFlow.Count();) {
      // No increment after a removal, because the next flow moves down into index i.
      if (st.m_vecFlow[static_cast<std::size_t>(i)].m_bDeleteRequested) RemoveFlowNow(c, i);
      else ++i;
    }
    c.m_bFlowsToDelete = 0;
  }
  if (c.m_bSwitchesReleased) {
    for (int j = 0; j < c.m_vecSwitchReleased.Count(); ++j) {
      if (c.m_vecSwitchReleased[static_cast<std::size_t>(j)]) {
        c.m_vecSwitchHeld.At(j) = 0;
        c.m_vecSwitchReleased[static_cast<std::size_t>(j)] = 0;
      }
    }
    c.m_bSwitchesReleased = 0;
  }
  return 0;
}

int StageFlowEngine::TestCondition(const Condition& cond, Chara* subject) {
  // A null subject tests with no actor.
  FlowActor* a = subject ? &Actor(*subject) : nullptr;
  // The status condition writes its right operand into the condition, as stored.
  return ::TestCondition(Context(), const_cast<Condition&>(cond), a, nullptr);
}

int StageFlowEngine::CapturedInputDirection(Chara& c) {
  // Returns 0 unless c is the character being run and a flow is current.
  if (m_exec.flow && m_exec.chara == &c) return m_exec.flow->m_nStartDirection;
  return 0;
}

// --- Running animations ---

void StageFlowEngine::RefreshEffectList(Chara& c) {
  FlowState& st = State(c);
  for (Flow& f : st.m_vecFlow) {
    if (!f.m_bRunning || f.m_bPaused) continue;
    for (const AnimeCue& cue : f.m_vecCues) {
      // Each cue fires once, on the frame where the flow's counter equals its start. Paused flows
      // neither start cues nor advance.
      if (cue.start != f.m_nFrameCounter) continue;
      AnimRun e;
      e.anime = cue.anime;
      e.started = 1;
      e.length = cue.length;
      e.hold = cue.hold;
      e.ownerSerial = f.m_nSerial;
      // The animation's frames as the project's frame table holds them
      // (ended by the end code); the command's time holds its first
      // locked frame.
      std::vector<AnimEntry> seq;
      for (const FrameStep& s : g_AnimeFrameTable.At(cue.anime)) seq.push_back({s.frame, s.duration, s.lock});
      const bool any = !seq.empty() && seq.front().frame >= 0;
      // A looping hold extends the first locked frame by hold − 1; for example, a hold of 18 adds
      // 17 to that frame's time.
      if (cue.hold > 1 && cue.holdLoop == 1 && any) {
        for (AnimEntry& fr : seq)
          if (fr.frame >= 0 && fr.lock) {
            fr.duration += cue.hold - 1;
            break;
          }
      }
      e.seq.LoadSequences({std::move(seq)});
      e.seq.SetSequence(0, 1);
      // The skipped frames are stepped through at once, so the run begins partway through the
      // animation.
      if (any)
        for (int k = 0; k < cue.skip; ++k) e.seq.Step();
      AddAnimRun(c, std::move(e));
    }
  }
}

void StageFlowEngine::AddAnimRun(Chara& c, AnimRun&& run) {
  auto& runs = c.m_lstAnimRuns;
  // Past kMaxAnimRuns, the oldest runs are dropped to make room. The report is printed once per
  // engine, not once per character.
  if (runs.size() >= kMaxAnimRuns) {
    if (!m_bAnimRunsCapped) {
      m_bAnimRunsCapped = 1;
      ReportPrintf("キャラ %d のアニメが多すぎます（%d）: 古いものから止めます", c.m_nId,
                   static_cast<int>(runs.size()));
    }
    while (runs.size() >= kMaxAnimRuns) runs.pop_front();
  }
  runs.push_back(std::move(run));
}

void StageFlowEngine::DropAnimeByOwner(Chara& c, int serial) {
  // Removes every run started by the flow with this serial.
  c.m_lstAnimRuns.remove_if([&](const AnimRun& e) { return e.ownerSerial == serial; });
}

void StageFlowEngine::DropAnimeByNumber(Chara& c, int anime) {
  c.m_lstAnimRuns.remove_if([&](const AnimRun& e) { return e.anime == anime; });
}

void StageFlowEngine::PauseAnimeByOwner(Chara& c, int serial) {
  const bool c904 = m_view.Sys().m_bCompat904 != 0;
  auto& l = c.m_lstAnimRuns;
  for (auto it = l.begin(); it != l.end();) {
    if (it->ownerSerial == serial) {
      // With m_bCompat904, a run whose length + hold − 1 is negative is erased instead of paused.
      if (c904 && it->length + it->hold - 1 < 0) {
        it = l.erase(it);
        continue;
      }
      it->paused = 1;
    }
    ++it;
  }
}

void StageFlowEngine::ResumeAnimeByOwner(Chara& c, int serial) {
  // Resumes every run of the owner, including ones paused by other means.
  for (auto& e : c.m_lstAnimRuns)
    if (e.ownerSerial == serial) e.paused = 0;
}
