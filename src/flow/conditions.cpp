/*
 * Evaluates the conditions of flows. TestCondition picks a test by the condition's kind: a
 * variable compared with a constant, an operand evaluation, a status byte or stage setting, a
 * character state, or a range test. TestConditionList joins a list by "all" or "any" and stops at
 * the first decisive condition. TestFlowConditions adds the empty-list rule and the latch on top
 * of it. Kinds 3 and 7 fail when no character is given.
 */
#include "flow/conditions.h"

#include "flow/compare.h"
#include "flow/status.h"
#include "stagedata/condition.h"
#include "stagedata/flow.h"

int TestValueCondition(FlowContext& ctx, const Condition& c, FlowActor* chara) {
  const int selector = c.m_byLeftItem;
  std::int32_t x;
  // Subject 5 reads a stage setting instead of a character; only selectors 0 and 1 are valid, and
  // each picks one auto-scroll flag.
  if (c.m_byLeftWhose == 5) {
    if (selector != 0 && selector != 1) return 0;
    x = ctx.AutoScrollOn(selector);
  } else {
    FlowActor* who = SubjectActor(chara, c.m_byLeftWhose);
    if (!who || selector < 1 || selector > 6) return 0;
    // Selectors 1..6 each pick one status byte. For example, a stored byte 255 reads as 255 for
    // selectors 1 and 6, and as -1 for selectors 2 to 5.
    const std::uint8_t b = who->StateByte(selector);
    // The invisible and scroll-carry flags are unsigned, the other four signed.
    x = (selector == 1 || selector == 6) ? static_cast<std::int32_t>(b)
                                         : static_cast<std::int32_t>(static_cast<std::int8_t>(b));
  }
  // For this kind the constant on the right is taken from m_sLeftVarIndex, and the operator codes
  // are those of compare.h.
  return CompareByOperator(x, c.m_sLeftVarIndex, c.m_byCompare);
}

int TestTargetCondition(FlowContext& ctx, const Condition& c, FlowActor* chara) {
  (void)ctx;
  const int selector = c.m_byLeftItem;
  const int subject = c.m_byLeftWhose;
  FlowActor* who = SubjectActor(chara, subject);
  int result;
  if (selector == 4) {
    // Present: a target slot that holds a character in play; the character itself always.
    if (subject == 0)
      result = chara != nullptr;
    else
      result = who != nullptr && !who->IsOutOfPlay();
  } else {
    if (!who) return 0;
    switch (selector) {
      case 0: result = who->FacesLeft(); break;
      case 1: result = !who->FacesLeft(); break;
      case 2: result = who->IsStanding(); break;
      case 3: result = who->IsInView(); break;
      default: return 0;
    }
  }
  // Compare code 1 negates any state result, so selector 0 with code 1 means "not facing left".
  // Every other code keeps the result as it is.
  if (c.m_byCompare == 1) result = !result;
  return result;
}

int TestCondition(FlowContext& ctx, Condition& c, FlowActor* chara, std::int32_t* slot) {
  switch (c.m_byKind) {
    // Kinds 1 to 3 compare the indexed entry of the common, stage or character variables with
    // m_nValue.
    case 1: return CompareByOperator(ctx.CommonValues().At(c.m_sLeftVarIndex), c.m_nValue, c.m_byCompare);
    case 2: return CompareByOperator(ctx.StageValues().At(c.m_sLeftVarIndex), c.m_nValue, c.m_byCompare);
    case 3:
      if (!chara) return 0;
      return CompareByOperator(chara->Variables().At(c.m_sLeftVarIndex), c.m_nValue, c.m_byCompare);
    case 4: return EvalOperand(ctx, c, chara, slot);
    case 5: return TestValueCondition(ctx, c, chara);
    case 6: return TestTargetCondition(ctx, c, chara);
    case 7: return chara ? chara->TestRange(c) : 0;
    default: return 0;
  }
}

int TestConditionList(FlowContext& ctx, CheckedArray<Condition>& conditions, int mode, FlowActor* chara,
                      std::int32_t* slot) {
  if (mode == 0) {
    for (int i = 0; i < conditions.Count(); ++i)
      if (!TestCondition(ctx, conditions.At(i), chara, slot)) return 0;
    return 1;
  }
  if (mode == 1) {
    for (int i = 0; i < conditions.Count(); ++i)
      if (TestCondition(ctx, conditions.At(i), chara, slot)) return 1;
    return 0;
  }
  return 0;
}

int TestFlowConditions(FlowContext& ctx, FlowDef& def, std::uint8_t& latch, FlowActor* chara,
                       std::int32_t* slot) {
  if (def.m_vecConditions.empty()) return 1;
  // Once the latch is set under the once-true option, the list is not evaluated at all, so its
  // conditions draw no random numbers. Without the option, the latch is still set but is ignored.
  if (def.m_byCondLatch != 0 && latch != 0) return 1;
  if (!TestConditionList(ctx, def.m_vecConditions, def.m_byCondMode, chara, slot)) return 0;
  // The latch is only ever set here, never cleared.
  latch = 1;
  return 1;
}
