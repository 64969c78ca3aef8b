// Run-time flows and the contract between the executor and the command bodies.
//
// CONTRACT FOR COMMAND HANDLERS
// -----------------------------
// Every chara command type (0..39) has one handler in the command table. A
// handler is registered once, at static-initialisation time or at start-up,
// with RegisterCharaCommand(kind, fn) (kFlowCmd* below name the kinds). A
// registration replaces what was there (a built-in default or an earlier
// registration). A kind without a handler is a no-op: the instance only uses
// up its time. Built-in defaults exist for 0, 1 and 39 (no-ops), 22 (the status
// operation), 37 (code) and 38 (arrange); registering replaces them.
//
// A handler is called once per step of its instance (a flow pass runs once
// per sub-step) with a CommandContext:
//   ctx.chara      the character whose flow runs (Chara&; ctx.Actor() is its
//                  FlowActor view for the conditions/expressions/status code)
//   ctx.flow       the running Flow (null for item commands)
//   ctx.inst       the CommandInstance being stepped (null for item commands)
//   ctx.cmd        the FlowCommand (its parameters, text, blocks). Parameters
//                  are read with ctx.Param(n) (0 when the vector is short:
//                  never index m_vecParams unchecked). Arrangements have been
//                  applied to the command before its first step (chara) or
//                  before the call (item); a handler never applies them.
//   ctx.slot       the result slot: the flow's two variables, or the item
//                  object's two result ints (never null while a command runs)
//   ctx.engine     the flow engine: the stage view (engine.View(), engine.Scene()),
//                  the FlowContext view of the stage (engine.Context()), the
//                  flows of any character (engine.State(c)), Start/Stop/etc.
//   ctx.messageFlag the follow-up message flag (the flow's, or the scene's item
//                  message flag for items); a message body reads it.
//   ctx.isItem     1 when called from an item's take commands (the body form);
//                  then ctx.cmd.m_byKind is the ITEM type (chara type - 15).
//   ctx.internal   1 for the warp's internal form (status writes of positions).
// The handler's return value is ignored for chara commands: an instance ends
// when its frames are used up (the executor counts frames left down after the
// call). A handler ends its command early by setting inst->m_nFramesLeft to 0
// (read by the executor as "done"), keeps it running by setting
// inst->m_nFramesLeft higher, and ends the whole pass of the flow at once by
// setting the flow's break flag (ctx.flow->m_bBreak). It stores an outcome with
// ctx.StoreResult(r) (slot[0] := r; with switch 981 also slot[1] := 0).
//
// Item commands (item types 2..24 = chara type t + 15) call the BODY of the
// chara type: RegisterCommandBody(kind, fn). The item table uses the body's
// int result only where the item table says so (stage clear: non-zero ends
// the item list). Without a body, an item type falls back to the chara
// handler of the same kind (with ctx.inst null), else does nothing.
//
// A handler must not keep pointers to Flows, FlowDefs, instances or
// characters beyond the call: flows move when flows are added or removed.
// A handler that runs something nested (an item get, starting a kind-25 flow,
// a blocking wait) needs nothing special: every nested run saves and restores
// the executor context (ExecutorGuard).
#pragma once
#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "core/checked.h"
#include "flow/arrangement.h"
#include "flow/effect_runners.h"
#include "flow/flow_context.h"
#include "flow/key_match.h"
#include "stage/anim_seq.h"
#include "stage/chara.h"
#include "stage/flow_hooks.h"
#include "stage/stage_object.h"

class Chara;
class Hero;
class FlowDef;
class FlowCommand;
class KeyCondition;
class StageFlowEngine;

// Chara command types.
enum FlowCmdKind : std::int32_t {
  kFlowCmdNone = 0, kFlowCmdWait = 1, kFlowCmdStraightMove = 2, kFlowCmdGroundTurnBack = 3, kFlowCmdCircleMove = 4,
  kFlowCmdCharge = 5, kFlowCmdHoming = 6, kFlowCmdAvoidOffscreen = 7, kFlowCmdCancelMove = 8, kFlowCmdDirection = 9,
  kFlowCmdJump = 10, kFlowCmdShot = 11, kFlowCmdSword = 12, kFlowCmdSummonBlock = 13, kFlowCmdSummonChara = 14,
  kFlowCmdSummonItem = 15, kFlowCmdFlowOperation = 16, kFlowCmdStageClear = 17, kFlowCmdGameWait = 18,
  kFlowCmdMessage = 19, kFlowCmdWarp = 20, kFlowCmdSetTarget = 21, kFlowCmdStatusOperation = 22,
  kFlowCmdStatusOperation2 = 23, kFlowCmdDisappear = 24, kFlowCmdItemGet = 25, kFlowCmdChangeGraphic = 26,
  kFlowCmdChangeAnimeSet = 27, kFlowCmdRunAnime = 28, kFlowCmdRunEffect = 29, kFlowCmdRunCharaEffect = 30,
  kFlowCmdRunScreenEffect = 31, kFlowCmdShowPicture = 32, kFlowCmdChangeScreenColor = 33,
  kFlowCmdChangeBackground = 34, kFlowCmdPlaySe = 35, kFlowCmdPlayBgm = 36, kFlowCmdRunCode = 37,
  kFlowCmdArrange = 38, kFlowCmdLoop = 39
};
inline constexpr int kFlowCmdKinds = 40;
inline constexpr int kItemCmdKinds = 25;
// Item command type t (2..24) runs the body of chara type t + kItemToCharaKind.
inline constexpr int kItemToCharaKind = 15;

// Loop expansion stops (with a report line) once a command list would pass this size.
inline constexpr int kMaxExpandedCommands = 65536;
// Nested runs (item gets from items, kind-25 flows started from flows) deeper than this are refused.
inline constexpr int kMaxNestedRuns = 16;
// Exclusive switch ids 0..26.
inline constexpr int kFlowSwitchCount = 27;
// The exclusive switch a flow takes: its stored id, or 0 (none) for an id
// outside the 27, as any stored number outside a fixed list selects nothing.
inline int FlowSwitch(const FlowDef& d) { return d.m_bySwitch < kFlowSwitchCount ? d.m_bySwitch : 0; }

// An animation that a flow starts ahead of the command that plays it.
struct AnimeCue {
  std::int32_t start = 0;      // flow frame count at which it starts
  std::int32_t startCopy = 0;
  std::int16_t anime = 0;
  std::int16_t skip = 0;       // frames already elapsed at its start
  std::int16_t length = 0;     // frames to play
  std::int16_t hold = 0;       // the command's base time in frames
  std::int32_t holdLoop = 1;   // 0 for jump and sword commands
};

// One running animation of a character (started by a cue or a run-anime
// command); the character holds the list (Chara::m_lstAnimRuns), the stage
// draws and retires it.
using ActiveEffectEntry = AnimRun;
// A character's list of running animations holds at most this many; past it
// the oldest run gives way (a flow that starts animations faster than they
// end would otherwise grow the list without bound).
inline constexpr std::size_t kMaxAnimRuns = 256;

struct TrailPoint {
  double x = 0, y = 0;
};

// The run-time state of one command of a flow.
class CommandInstance {
 public:
  // Frames left := total; done := 0; the six state words := 0; a jump of
  // the instance may start again. (The executor also applies the flow's
  // arrangements, see Flow engine.)
  void ResetState() {
    m_nFramesLeft = m_nTotalFrames;
    m_bDone = 0;
    m_State.fill(0);
    m_Jump.started = 0;
    m_Jump.framesRun = 0;
  }

  FlowCommand* m_pCommand = nullptr;
  std::int32_t m_bDone = 0;
  std::int32_t m_nTotalFrames = 0;
  std::int32_t m_nFramesLeft = 0;  // 0 = not begun (or finished)
  std::uint8_t m_byDirKind = 0;    // the move block's direction kind (the circle may swap 0 and 1)
  // Motion state (motion commands own it).
  double m_dSpeed = 0;             // pixels per step
  std::int32_t m_nRadius = 0;      // circle radius or homing delay
  std::int32_t m_nStartAngle = 0;
  std::int32_t m_nEndAngle = 0;
  double m_dMaxSpeed = 0;
  std::array<double, 6> m_dWork{};   // further doubles of the motion engine
  MotionInstance m_Motion;           // offsets, speed, outputs (vx, vy, dir) of a motion
  JumpInstance m_Jump;               // what the jump command hands to JumpStep
  // Per-command state words, cleared by every reset.
  std::array<std::int32_t, 6> m_State{};
  std::list<TrailPoint> m_lstTrail;
};

// One flow of a character at run time (one per FlowDef, same order).
class Flow {
 public:
  bool IsLast(int i) const { return i + 1 == static_cast<int>(m_vecInst.size()); }

  std::int32_t m_nIndex = 0;
  std::int32_t m_nSerial = 0;
  FlowDef* m_pDef = nullptr;
  std::uint8_t m_byLatch = 0;
  std::vector<KeyCondition*> m_vecKeys;
  FlowKeyState m_Keys;             // key held / key edge
  CheckedArray<CommandInstance> m_vecInst;
  std::vector<AnimeCue> m_vecCues;
  std::int32_t m_bRunning = 0;
  std::int32_t m_bPaused = 0;
  std::int32_t m_bEnded = 0;
  std::int32_t m_bDeleteRequested = 0;
  std::int32_t m_nCurrent = 0;
  std::int32_t m_nFrameCounter = 0;
  std::int32_t m_nStartDirection = 0;
  std::int32_t m_bFiredThisFrame = 0;
  std::int32_t m_bStartedThisFrame = 0;
  std::int32_t m_bMessageFlag = 0;
  std::int32_t m_bBreak = 0;
  std::array<std::int32_t, 2> m_nVar{};  // fA/rA, fB/rB
  ArrangementList m_Arrange;
};

class CharaActor;

// The flow engine's state of one character: its flows, its running
// animations and its FlowActor view.
class FlowState : public CharaFlowState {
 public:
  FlowState();
  FlowState(const FlowState& o);
  ~FlowState() override;
  std::unique_ptr<CharaFlowState> Clone() const override { return std::make_unique<FlowState>(*this); }

  CheckedArray<Flow> m_vecFlow;
  // Switch id -> started this frame (held/released live on the character).
  CheckedArray<std::uint8_t> m_vecSwitchStarted;
  // The definition vector the flows are bound to (rebound when it moved).
  const void* m_pBoundDefs = nullptr;
  std::size_t m_nBoundCount = 0;
  std::unique_ptr<CharaActor> m_pActor;
  // The character effect running on the character (appear, defeat, command 30).
  CharaEffectRunner m_EffectRunner;
};

// The executor context: who and what is running. Saved and restored around
// every nested run so that nothing points at a finished run's state.
struct ExecutorContext {
  Chara* chara = nullptr;
  Flow* flow = nullptr;
  std::int32_t* resultSlot = nullptr;
  CommandInstance* instance = nullptr;
  std::int32_t itemMessageFlag = 0;
};

// What a handler receives.
struct CommandContext {
  StageFlowEngine& engine;
  Chara& chara;
  Flow* flow;              // null for item commands
  CommandInstance* inst;   // null for item commands
  FlowCommand& cmd;
  std::int32_t* slot;
  std::int32_t messageFlag = 0;
  std::int32_t isItem = 0;
  std::int32_t internal = 0;

  // Parameter n of the command; 0 when the command has fewer.
  std::int32_t Param(int n) const;
  FlowActor& Actor() const;
  FlowContext& Stage() const;
  // slot[0] := r; with switch 981 also slot[1] := 0.
  void StoreResult(std::int32_t r) const;
};

// Handlers. A chara handler's result is ignored; a body's result is read by the item table.
using CharaCommandFn = int (*)(CommandContext&);
void RegisterCharaCommand(int kind, CharaCommandFn fn);
void RegisterCommandBody(int kind, CharaCommandFn fn);
CharaCommandFn GetCharaCommand(int kind);
CharaCommandFn GetCommandBody(int kind);

// Expands every loop of the list (chara type 39, or item type 24 for item
// commands), first loop first: the block after a loop command is present
// count times, and the loop command disappears. When the copies would make
// the list longer than kMaxExpandedCommands the loop command is removed
// without copying (its block stays once) and a report line says so.
void ExpandAllLoops(CheckedArray<FlowCommand>& commands);
