/*
 * Reads and writes character and stage statuses for flow conditions and for the status operation
 * command. ReadStatus resolves a subject (0 the character, 1..4 its targets through SubjectActor,
 * 5 the stage). It sends positions to ReadPositionX and ReadPositionY and reads everything else
 * through the actor's ValueRef. EvalOperand and ApplyStatusOperation both take the right operand
 * first, from a constant, a random draw, a status, a common or stage variable, or a flow variable.
 * They then compare it with the left side or apply the operator to it, clamped to the status
 * ranges. Position writes go through WritePosition, which hands a temporary warp command to the
 * context. The slot is a two-value array of flow variables that the operation can record its
 * outcome into.
 */
#include "flow/status.h"

#include "core/random.h"
#include "flow/compare.h"
#include "stagedata/chara_def.h"
#include "stagedata/condition.h"
#include "stagedata/flow.h"

namespace {

// Bounds for variables and for the open-ended entries of the range tables below; common, stage and
// flow variable writes clamp to plus or minus this.
constexpr std::int32_t kVarLimit = 999999;
// Clamp of WritePosition and the range of character selectors 6 and 7 (X and Y).
constexpr std::int32_t kPosLimit = 16384;
// The stage's margin of 10 cells of 32 pixels around the playing field.
constexpr std::int32_t kStageMargin = 10 * 32;

// Subtracts in unsigned arithmetic, so a difference that overflows int32 wraps modulo 2^32 instead
// of being undefined; e.g. WrapSub(2147483647, -1) gives -2147483648.
std::int32_t WrapSub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// The y a reference names on the screen: 0 the centre; 1 the feet (the
// drawn rectangle's last row) less 15, the point a position write with the
// feet reference puts back at top + height - 16; 2 the same unless airborne.
std::int32_t PointY(const FlowActor& who, int yRef) {
  const std::int32_t feet = who.ScreenBottom() - 15;
  switch (yRef) {
    case 1: return feet;
    case 2: return who.IsAirborne() ? who.ScreenCentreY() : feet;
    default: return who.ScreenCentreY();
  }
}

// The variable list of a scope: 0 common, 1 stage; null otherwise.
CheckedArray<std::int32_t>* ScopeList(FlowContext& ctx, int scope) {
  if (scope == 0) return &ctx.CommonValues();
  if (scope == 1) return &ctx.StageValues();
  return nullptr;
}

// Lives read by flows: unlimited lives read 100, or 0 with switch 819.
std::int32_t ReadLives(FlowContext& ctx, std::int32_t lives) {
  if (lives == kUnlimitedLives) return ctx.Switches().c819 ? 0 : 100;
  return lives;
}

}  // namespace

StatusRange CharaStatusRange(int selector) {
  static constexpr StatusRange kRanges[kCharaStatusCount] = {
      {-kVarLimit, kVarLimit}, {0, kVarLimit}, {0, kVarLimit}, {0, kVarLimit}, {0, kVarLimit},
      {0, 99},    {-kPosLimit, kPosLimit}, {-kPosLimit, kPosLimit}, {0, 7}, {0, 119},
      {0, 40},    {-kVarLimit, kVarLimit}, {-20, 20}, {0, kVarLimit}, {0, 20}, {0, 200},
      {-kVarLimit, kVarLimit}};
  // An unknown selector gets the full variable range instead of failing, so callers such as
  // EvalOperand's percentage clamp always get bounds.
  if (selector < 0 || selector >= kCharaStatusCount) return {-kVarLimit, kVarLimit};
  return kRanges[selector];
}

StatusRange StageStatusRange(int selector) {
  static constexpr StatusRange kRanges[kStageStatusCount] = {{0, 999}, {-480, 480}, {-480, 480}, {0, kVarLimit}, {0, 99}};
  if (selector < 0 || selector >= kStageStatusCount) return {-kVarLimit, kVarLimit};
  return kRanges[selector];
}

// Subject 5 (the stage) and any other value outside 0..4 give null; callers test for 5 before
// calling.
FlowActor* SubjectActor(FlowActor* chara, int subject) {
  if (!chara) return nullptr;
  if (subject == 0) return chara;
  if (subject >= 1 && subject <= 4) return chara->Target(subject);
  return nullptr;
}

bool ReadPositionX(FlowContext& ctx, FlowActor* who, int mode, FlowActor* executor, std::int32_t& out) {
  if (!who) return false;
  switch (mode) {
    case 0:
      if (!executor) return false;
      // Relative mode: who's centre 300 with the executor's centre 260 reads 40.
      out = WrapSub(who->ScreenCentreX(), executor->ScreenCentreX());
      return true;
    // Absolute mode: view x 640 and screen centre 400 read 640 + 400 - 320 = 720.
    case 1: out = ctx.ViewX() + who->ScreenCentreX() - kStageMargin; return true;
    case 2: out = who->ScreenCentreX(); return true;
    default: return false;
  }
}

bool ReadPositionY(FlowContext& ctx, FlowActor* who, int mode, int yRef, FlowActor* executor,
                   std::int32_t& out) {
  if (!who) return false;
  switch (mode) {
    case 0:
      if (!executor) return false;
      out = WrapSub(who->ScreenCentreY(), executor->ScreenCentreY());
      return true;
    // Same sum as x, but the y point depends on yRef; relative mode always uses centres, ignoring
    // yRef.
    case 1: out = ctx.ViewY() + PointY(*who, yRef) - kStageMargin; return true;
    case 2: out = PointY(*who, yRef); return true;
    default: return false;
  }
}

int WritePosition(FlowContext& ctx, FlowActor& who, int axis, std::int32_t value, int mode, int yRef) {
  // The clamp keeps the value within int16, so the casts below cannot truncate, even after the 16
  // is taken off in the older layout (at least -16400).
  Clamp(value, -kPosLimit, kPosLimit);
  FlowCommand temp;
  temp.m_byKind = 20;  // the warp
  temp.m_vecParams.assign(1, 0);
  cEdMove& m = temp.m_Move.Create();
  // Only the written axis is enabled, and every target field starts at 0, so the other axis is
  // left where it is.
  const bool x = axis == 0;
  m.m_byMoveMode = 5;
  m.m_byUseX = x ? 1 : 0;
  m.m_byUseY = x ? 0 : 1;
  m.m_byMirrorX = 0;
  m.m_byMirrorY = 0;
  m.m_sTargetX = m.m_sTargetY = m.m_sTargetDotX = m.m_sTargetDotY = 0;
  m.m_byCoordSystem = static_cast<std::uint8_t>(mode);
  if (ctx.Switches().c895) {
    // Older projects put the value into the dot offset, 16 lower for absolute and screen positions.
    const std::int32_t v = (mode == 1 || mode == 2) ? value - 16 : value;
    if (x)
      m.m_sTargetDotX = static_cast<std::int16_t>(v);
    else
      m.m_sTargetDotY = static_cast<std::int16_t>(v);
    if (x) {
      m.m_byUnit = 1;
      m.m_byRefPoint = 0;
    }
  } else {
    if (x)
      m.m_sTargetX = static_cast<std::int16_t>(value);
    else
      m.m_sTargetY = static_cast<std::int16_t>(value);
    m.m_byUnit = 1;
    m.m_byRefPoint = static_cast<std::uint8_t>(x ? 0 : yRef);
  }
  // The warp does the actual move; its 0 tells the caller the write failed.
  return ctx.Warp(who, temp);
}

bool ReadStatus(FlowContext& ctx, FlowActor* chara, int subject, int selector, int index, int mode,
                int yRef, bool asRight, StatusValue& out) {
  // Reset first, so a failed read leaves value 0 with 32-bit width.
  out = StatusValue{};
  if (subject == 5) {
    if (selector < 0 || selector >= kStageStatusCount) return false;
    const auto which = static_cast<StageStatus>(selector);
    std::int32_t v = ctx.Stage(which).Get();
    // Only right-operand reads (asRight) turn the time into 0 on a stage without a time limit;
    // left reads see the stored value.
    if (which == StageStatus::Time && asRight && !ctx.HasTimeLimit()) v = 0;
    if (which == StageStatus::Lives) v = ReadLives(ctx, v);
    out.value = v;
    return true;
  }
  FlowActor* who = SubjectActor(chara, subject);
  if (!who) return false;
  // The enum cast comes before the range check; the default branch rejects selectors outside
  // 0..kCharaStatusCount-1.
  switch (static_cast<CharaStatus>(selector)) {
    // Character variables carry no field width, so they compare as 32-bit values.
    case CharaStatus::Variable: out.value = who->Variables().At(index); return true;
    case CharaStatus::X: return ReadPositionX(ctx, who, mode, chara, out.value);
    case CharaStatus::Y: return ReadPositionY(ctx, who, mode, yRef, chara, out.value);
    case CharaStatus::Sight:
      if (!who->IsHero()) return false;
      break;
    // The stop rate is refreshed before it is read, so the value returned is current.
    case CharaStatus::Stop: who->RefreshStopRate(); break;
    default:
      if (selector < 0 || selector >= kCharaStatusCount) return false;
      break;
  }
  const ValueRef ref = who->Status(static_cast<CharaStatus>(selector));
  if (!ref.Valid()) return false;
  out.value = ref.Get();
  // The width lets EvalOperand compare a byte or int16 field in its own width.
  out.width = ref.GetWidth();
  return true;
}

// The right operand is read first, and any unreadable operand or unknown source makes the whole
// condition 0 (false).
int EvalOperand(FlowContext& ctx, Condition& c, FlowActor* chara, std::int32_t* slot) {
  // The right operand first: a random source draws even when the left side fails.
  std::int32_t r = 0;
  switch (c.m_byRightSource) {
    case 0: r = c.m_nValue; break;
    case 1: r = RandRange(c.m_nRandMin, c.m_nRandMax); break;
    case 2: {
      StatusValue sv;
      if (!ReadStatus(ctx, chara, c.m_byRightWhose, c.m_byRightItem, c.m_sRightVarIndex, c.m_byRightCoord,
                      c.m_byRightYRef, true, sv))
        return 0;
      r = sv.value;
      break;
    }
    case 3: {
      auto* list = ScopeList(ctx, c.m_byRightVarKind);
      if (!list) return 0;
      r = list->At(c.m_sRightVarIndex);
      break;
    }
    case 4:
      if (!slot || (c.m_byRightFlowVar != 1 && c.m_byRightFlowVar != 2)) return 0;
      r = slot[c.m_byRightFlowVar - 1];
      break;
    default: return 0;
  }
  // For a random source this replaces the condition's constant with the number just drawn.
  c.m_nValue = r;

  switch (c.m_byLeftSource) {
    case 0: {
      StatusValue sv;
      if (!ReadStatus(ctx, chara, c.m_byLeftWhose, c.m_byLeftItem, c.m_sLeftVarIndex, c.m_byLeftCoord,
                      c.m_byLeftYRef, false, sv))
        return 0;
      // With the percent flag, the right side becomes a percentage of the subject's max HP (left
      // item 1) or max SP (item 2), and of 0 for any other item. It is then clamped to the left
      // status's range.
      if (c.m_byPercent) {
        std::int32_t m = 0;
        // The stage has no maximum, so m stays 0 for subject 5.
        FlowActor* who = c.m_byLeftWhose == 5 ? nullptr : SubjectActor(chara, c.m_byLeftWhose);
        if (who && c.m_byLeftItem == 1) m = who->Status(CharaStatus::MaxHp).Get();
        if (who && c.m_byLeftItem == 2) m = who->Status(CharaStatus::MaxSp).Get();
        r = PercentOf(m, r, 1);
        const StatusRange range =
            c.m_byLeftWhose == 5 ? StageStatusRange(c.m_byLeftItem) : CharaStatusRange(c.m_byLeftItem);
        Clamp(r, range.low, range.high);
      }
      // Byte and int16 fields go to their own comparers, so the comparison happens in the field's
      // width.
      if (sv.width == ValueRef::Width::S8 || sv.width == ValueRef::Width::U8)
        return CompareBytesByOperator(sv.value, r, c.m_byCompare);
      if (sv.width == ValueRef::Width::S16) return CompareShortsByOperator(sv.value, r, c.m_byCompare);
      return CompareByOperator(sv.value, r, c.m_byCompare);
    }
    case 1: {
      auto* list = ScopeList(ctx, c.m_byLeftVarKind);
      if (!list) return 0;
      // For variable and flow-variable left sides, the percent flag makes the right operand 0.
      if (c.m_byPercent) r = 0;
      return CompareByOperator(list->At(c.m_sLeftVarIndex), r, c.m_byCompare);
    }
    case 2:
      if (!slot || (c.m_byLeftFlowVar != 1 && c.m_byLeftFlowVar != 2)) return 0;
      if (c.m_byPercent) r = 0;
      return CompareByOperator(slot[c.m_byLeftFlowVar - 1], r, c.m_byCompare);
    default: return 0;
  }
}

int ApplyStatusOperation(FlowContext& ctx, FlowActor* chara, FlowCommand& cmd, std::int32_t* slot) {
  // Parameter map: 0 left kind, 1 scope, 2 variable index, 3 subject, 4 selector, 5 flow variable,
  // 6 operator, 7 right source, 8 constant, 9-10 random range, 11-15 right operand fields, 16
  // percent, 17 HP/SP percentage base, 18 passed to ChangeHp/ChangeSp, 19 state guard, 20-23
  // position modes and y references, 24 record.
  auto P = [&](int n) { return cmd.m_vecParams.At(n); };
  const bool record = P(24) != 0;
  const bool percent = P(16) != 0;
  const int op = P(6);
  auto fail = [&] {
    // The failure mark is written only when the record flag is set and a slot exists.
    if (record && slot) {
      slot[0] = 2;
      slot[1] = 0;
    }
    return 0;
  };
  auto note = [&](std::int32_t oldValue, std::int32_t newValue) {
    if (record && slot) {
      slot[0] = 1;
      // The recorded change is a wrapped difference: raising 50 to 80 records {1, 30}.
      slot[1] = WrapSub(newValue, oldValue);
    }
  };
  // Operator on an int32 value within a range, the percentage taken of the old value.
  auto operate = [&](std::int32_t oldValue, std::int32_t r, StatusRange range) {
    if (percent) r = PercentOf(oldValue, r, 1);
    std::int32_t v = oldValue;
    return ApplyOperator(v, r, op, range.low, range.high);
  };

  // 1. The right value.
  std::int32_t r = 0;
  switch (P(7)) {
    case 0: r = P(8); break;
    case 1: r = RandRange(P(9), P(10)); break;
    case 2: {
      StatusValue sv;
      // Parameter 12 serves as the variable index for both status and scope sources.
      if (!ReadStatus(ctx, chara, P(13), P(14), P(12), P(21), P(23), true, sv)) return fail();
      r = sv.value;
      break;
    }
    case 3: {
      auto* list = ScopeList(ctx, P(11));
      if (!list) return fail();
      r = list->At(P(12));
      break;
    }
    case 4:
      if (!slot || (P(15) != 1 && P(15) != 2)) return fail();
      r = slot[P(15) - 1];
      break;
    default: return fail();
  }

  const int leftKind = P(0);
  if (leftKind == 1) {
    // 2. A common or stage variable.
    auto* list = ScopeList(ctx, P(1));
    if (!list) return 0;
    // The variable is taken by reference, so the operation writes it in place.
    std::int32_t& var = list->At(P(2));
    const std::int32_t oldValue = var;
    var = operate(oldValue, r, {-kVarLimit, kVarLimit});
    note(oldValue, var);
    return 1;
  }

  if (leftKind == 0) {
    const int subject = P(3);
    const int selector = P(4);
    if (subject == 5) {
      // 3. A stage status.
      if (selector < 0 || selector >= kStageStatusCount) return fail();
      const auto which = static_cast<StageStatus>(selector);
      const ValueRef ref = ctx.Stage(which);
      if (!ref.Valid()) return fail();
      const std::int32_t oldValue = ref.Get();
      // Unlimited lives cannot be operated on; the command fails and nothing is written.
      if (which == StageStatus::Lives && oldValue == kUnlimitedLives) return fail();
      const std::int32_t v = operate(oldValue, r, StageStatusRange(selector));
      ref.Set(v);
      note(oldValue, v);
      // After a scroll status is written, the context reapplies the scroll speed for axis 0 (x) or
      // 1 (y).
      if (which == StageStatus::ScrollX) ctx.ApplyScrollSpeed(0);
      if (which == StageStatus::ScrollY) ctx.ApplyScrollSpeed(1);
    } else {
      // 4. A character's status.
      FlowActor* who = SubjectActor(chara, subject);
      if (!who) return fail();
      // With parameter 19 set, a character whose state byte 4 is nonzero is refused.
      if (P(19) != 0 && who->StateByte(4) != 0) return fail();
      const StatusRange range = CharaStatusRange(selector);
      switch (static_cast<CharaStatus>(selector)) {
        case CharaStatus::Variable: {
          std::int32_t& var = who->Variables().At(P(2));
          const std::int32_t oldValue = var;
          var = operate(oldValue, r, range);
          note(oldValue, var);
          break;
        }
        case CharaStatus::Hp:
        case CharaStatus::Sp: {
          const bool hp = selector == 1;
          const ValueRef ref = who->Status(hp ? CharaStatus::Hp : CharaStatus::Sp);
          const ValueRef maxRef = who->Status(hp ? CharaStatus::MaxHp : CharaStatus::MaxSp);
          if (!ref.Valid()) return fail();
          const std::int32_t oldValue = ref.Get();
          // Parameter 17 picks the percentage base: 1 the maximum, 2 the current value, anything
          // else the plain operand. The general percent flag is not used on this path, and the
          // result is bounded to 0..kVarLimit.
          std::int32_t operand = r;
          if (P(17) == 1) operand = PercentOf(maxRef.Get(), r, 0);
          if (P(17) == 2) operand = PercentOf(oldValue, r, 0);
          std::int32_t v = oldValue;
          ApplyOperator(v, operand, op, 0, kVarLimit);
          note(oldValue, v);
          // The new value is not stored directly: the difference goes to ChangeHp/ChangeSp, so the
          // ref read afterwards sees what that change left.
          if (hp)
            who->ChangeHp(WrapSub(v, oldValue), P(18));
          else
            who->ChangeSp(WrapSub(v, oldValue), P(18));
          // A character other than the executing one that drops below 1 HP sets the death check;
          // the executor's own HP never does.
          if (hp && who != chara && ref.Get() < 1) ctx.SetDeathCheck();
          break;
        }
        case CharaStatus::MaxHp:
        case CharaStatus::MaxSp: {
          const bool hp = selector == 3;
          const ValueRef maxRef = who->Status(static_cast<CharaStatus>(selector));
          const ValueRef cur = who->Status(hp ? CharaStatus::Hp : CharaStatus::Sp);
          if (!maxRef.Valid()) return fail();
          const std::int32_t oldValue = maxRef.Get();
          const std::int32_t v = operate(oldValue, r, range);
          maxRef.Set(v);
          note(oldValue, v);
          // Lowering the maximum pulls the current value down with it: max 100 to 80 with HP 95
          // leaves HP 80.
          if (cur.Valid() && cur.Get() > v) cur.Set(v);
          if (hp && who != chara && cur.Valid() && cur.Get() < 1) ctx.SetDeathCheck();
          break;
        }
        case CharaStatus::X:
        case CharaStatus::Y: {
          const bool x = selector == 6;
          // The operator works on the screen centre whatever the write mode; the result is then
          // written in the coordinate system of parameter 20.
          const std::int32_t oldValue = x ? who->ScreenCentreX() : who->ScreenCentreY();
          const std::int32_t v = operate(oldValue, r, range);
          note(oldValue, v);
          // A failed warp sets slot[0] to 2 whenever there is a slot, record flag or not,
          // overwriting the note. The operation still goes on as done.
          if (!WritePosition(ctx, *who, x ? 0 : 1, v, P(20), P(22)) && slot) slot[0] = 2;
          break;
        }
        case CharaStatus::Sight:
          if (!who->IsHero()) return fail();
          [[fallthrough]];
        case CharaStatus::CharaId:
        case CharaStatus::Layer:
        case CharaStatus::Mark:
        case CharaStatus::Power:
        case CharaStatus::Impact:
        case CharaStatus::Defence:
        case CharaStatus::ImpactDefence:
        case CharaStatus::Stop:
        case CharaStatus::DefeatScore: {
          const ValueRef ref = who->Status(static_cast<CharaStatus>(selector));
          if (!ref.Valid()) return fail();
          const std::int32_t oldValue = ref.Get();
          std::int32_t v = 0;
          if (ref.IsByte() || ref.IsShort()) {
            // Byte and int16 fields work in their own width: the operand is
            // cut to it, +, - and x wrap there, then the range holds the result.
            const std::int32_t operand = percent ? PercentOf(oldValue, r, 1) : r;
            if (ref.IsByte()) {
              auto field = static_cast<std::int8_t>(oldValue);
              ApplyByteOperation(&field, static_cast<std::int8_t>(operand), op, static_cast<std::int8_t>(range.low),
                                 static_cast<std::int8_t>(range.high));
              v = field;
            } else {
              auto field = static_cast<std::int16_t>(oldValue);
              ApplyShortOperation(&field, static_cast<std::int16_t>(operand), op, static_cast<std::int16_t>(range.low),
                                  static_cast<std::int16_t>(range.high));
              v = field;
            }
          } else {
            v = operate(oldValue, r, range);
          }
          ref.Set(v);
          note(oldValue, v);
          // Stop and sight have derived state that is refreshed right after the write.
          if (selector == static_cast<int>(CharaStatus::Stop)) who->RefreshStopRate();
          if (selector == static_cast<int>(CharaStatus::Sight)) who->RefreshSight();
          break;
        }
        default: return fail();
      }
    }
    // After a stage or character status, the operation also applies to the
    // flow variable named by parameter 5 when it names one (as stored
    // projects have always run it).
    if (P(5) != 1 && P(5) != 2) return 1;
  } else if (leftKind != 2) {
    // Only left kinds 0, 1 and 2 are known.
    return fail();
  }

  // 5. A flow variable of the result slot.
  if (!slot || (P(5) != 1 && P(5) != 2)) return fail();
  // Reached for left kind 2, or after a status write whose parameter 5 names flow variable 1 or 2.
  // There the same operand and operator are applied again to that variable.
  std::int32_t& var = slot[P(5) - 1];
  const std::int32_t oldValue = var;
  const std::int32_t v = operate(oldValue, r, {-kVarLimit, kVarLimit});
  var = v;
  // This record replaces whatever the status step noted earlier.
  if (record) {
    slot[0] = 1;
    slot[1] = WrapSub(v, oldValue);
  }
  return 1;
}
