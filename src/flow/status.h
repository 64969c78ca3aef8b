// Status operands: reading and writing the statuses of characters and of
// the stage, the status condition and the status operation.
#pragma once
#include <cstdint>

#include "flow/flow_context.h"

class Condition;
class FlowCommand;

// Range of a status when written: character selectors 0..16, stage selectors 0..4.
struct StatusRange {
  std::int32_t low;
  std::int32_t high;
};
StatusRange CharaStatusRange(int selector);
StatusRange StageStatusRange(int selector);

// Subject 0 the character itself, 1..4 its target slots; null when empty.
FlowActor* SubjectActor(FlowActor* chara, int subject);

// Position reads. mode 0 relative to the executing character's centre, 1
// absolute in the stage (view + screen centre - the 10-cell margin), 2 on
// the screen. y reference (modes 1 and 2): 0 centre, 1 bottom - 15, 2
// bottom - 15 unless airborne, else the centre. False when the position
// cannot be worked out (no character, relative without an executing one,
// an unknown mode).
bool ReadPositionX(FlowContext& ctx, FlowActor* who, int mode, FlowActor* executor, std::int32_t& out);
bool ReadPositionY(FlowContext& ctx, FlowActor* who, int mode, int yRef, FlowActor* executor,
                   std::int32_t& out);
// Position writes: the value (clamped to -16384..16384) is handed to the
// warp body in a temporary command with a move block. axis 0 x, 1 y.
// Returns the warp's result (0 failed).
int WritePosition(FlowContext& ctx, FlowActor& who, int axis, std::int32_t value, int mode, int yRef);

// One status operand read. asRight: the stage's time reads 0 without a
// time limit. False when the subject or the position cannot be read.
struct StatusValue {
  std::int32_t value = 0;
  ValueRef::Width width = ValueRef::Width::S32;
};
bool ReadStatus(FlowContext& ctx, FlowActor* chara, int subject, int selector, int index, int mode,
                int yRef, bool asRight, StatusValue& out);

// The status condition (condition kind 4). Overwrites the condition's
// compare value with the right operand, as the stored command does.
int EvalOperand(FlowContext& ctx, Condition& condition, FlowActor* chara, std::int32_t* slot);

// The status operation command (25 parameters). 1 done, 0 failed (with the
// record flag the slot then holds {2, 0}).
int ApplyStatusOperation(FlowContext& ctx, FlowActor* chara, FlowCommand& command, std::int32_t* slot);
