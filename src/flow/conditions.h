// Conditions of flows, of the flow-operation command and of appearances.
#pragma once
#include <cstdint>

#include "core/checked.h"
#include "flow/flow_context.h"

class Condition;
class FlowDef;

// One condition for a character (null: kinds that need one fail).
// slot: the flow variables (two int32) or null.
int TestCondition(FlowContext& ctx, Condition& condition, FlowActor* chara, std::int32_t* slot);

// Mode 0: 1 when every condition holds (1 for an empty list); mode 1: 1 when
// one or more hold (0 for an empty list); any other mode 0.
//
// The list stops at the first decisive condition (mode 0 at the first that
// fails, mode 1 at the first that holds), so later conditions draw no random
// numbers once the result is known. Replays depend on this order.
int TestConditionList(FlowContext& ctx, CheckedArray<Condition>& conditions, int mode, FlowActor* chara,
                      std::int32_t* slot);

// A flow's conditions: an empty list holds; with the definition's
// once-true-always option a set latch holds without a test; when the list
// holds the latch is set.
int TestFlowConditions(FlowContext& ctx, FlowDef& def, std::uint8_t& latch, FlowActor* chara,
                       std::int32_t* slot);

// Condition kind 5 (a status byte of a character or a stage setting) and
// kind 6 (a state of a character).
int TestValueCondition(FlowContext& ctx, const Condition& condition, FlowActor* chara);
int TestTargetCondition(FlowContext& ctx, const Condition& condition, FlowActor* chara);
