/*
 * Describes, for each command type, the fields of a flow command that an arrangement entry may
 * change, and applies such entries. Each row of the table names a field, either by a locator into
 * the command's move or shot block or by an index into its parameter list, and carries bounds and
 * a validity check; the table is built once, on first use. ApplyArrangements feeds each entry of a
 * list to ApplyParamChange. That function finds the row, reads an operand from a value list or the
 * result slot, and combines it with the field's value within the bounds. It writes the result back
 * only when it passes the row's check.
 */
#include "flow/arrangement.h"

#include "core/report.h"
#include "flow/compare.h"
#include "stagedata/flow.h"
#include "stagedata/flow_vocabulary.h"

namespace {

using Check = ArrangeCheck;
using Desc = ActionParamDesc;

// Each macro expands to a captureless lambda used as a Locator. It yields a reference to the
// member of the move or shot block, or an invalid reference when the command has no such block,
// which makes ApplyParamChange drop the entry.
#define MOVE_FIELD(f) [](FlowCommand& c) { return c.m_Move ? ValueRef(&c.m_Move->f) : ValueRef(); }
#define SHOT_FIELD(f) [](FlowCommand& c) { return c.m_Shot ? ValueRef(&c.m_Shot->f) : ValueRef(); }

// The sound member sits on the command itself, so this reference is valid for every command.
ValueRef SoundField(FlowCommand& c) { return ValueRef(&c.m_sSound); }

// A row with no locator: ActionParamDesc::Field reaches its value at m_vecParams index param.
Desc Param(const char* label, std::int32_t lo, std::int32_t hi, int param, Check check = Check::None) {
  Desc d;
  d.Set(label, lo, hi);
  d.param = param;
  d.check = check;
  return d;
}

Desc Field(const char* label, std::int32_t lo, std::int32_t hi, Desc::Locator locate, Check check = Check::None) {
  Desc d;
  d.Set(label, lo, hi);
  d.locate = locate;
  d.check = check;
  return d;
}

// The type is not used: every sound row has the same field, bounds and check.
Desc Sound(int type) {
  (void)type;
  return Field("効果音", 0, 9999, SoundField, Check::Sound);
}

// The 0, 0 bounds are not used. ApplyParamChange reads this row's bounds from ShotPatternParams
// entry kind * 3 + i, by the shot's pattern kind. MoveType does the same with TrajectoryParams and
// the trajectory kind.
Desc Formation(int i) {
  static const char* const kLabels[3] = {"フォーメーション固有1", "フォーメーション固有2", "フォーメーション固有3"};
  static constexpr Desc::Locator kLoc[3] = {SHOT_FIELD(m_asPatternParam[0]), SHOT_FIELD(m_asPatternParam[1]),
                                            SHOT_FIELD(m_asPatternParam[2])};
  Desc d = Field(kLabels[i], 0, 0, kLoc[i]);
  d.bounds = ArrangeBounds::Pattern;
  d.boundsIndex = i;
  return d;
}

Desc MoveType(int i) {
  static const char* const kLabels[3] = {"移動タイプ固有1", "移動タイプ固有2", "移動タイプ固有3"};
  static constexpr Desc::Locator kLoc[3] = {SHOT_FIELD(m_asTrajectoryParam[0]), SHOT_FIELD(m_asTrajectoryParam[1]),
                                            SHOT_FIELD(m_asTrajectoryParam[2])};
  Desc d = Field(kLabels[i], 0, 0, kLoc[i]);
  d.bounds = ArrangeBounds::Trajectory;
  d.boundsIndex = i;
  return d;
}

// The slot holding the variable number depends on what the side names. The left side uses index 5
// when parameter 0 is 2, else 2. The right side uses 15 when parameter 7 is 4, else 12. These
// match the kinds PassesRangeCheck reads.
ValueRef StatusLeftIndex(FlowCommand& c) { return ValueRef(&c.m_vecParams.At(c.m_vecParams.At(0) == 2 ? 5 : 2)); }
ValueRef StatusRightIndex(FlowCommand& c) { return ValueRef(&c.m_vecParams.At(c.m_vecParams.At(7) == 4 ? 15 : 12)); }

// An entry's type indexes this table, and types 0 to 39 are looked up. Its row number is a
// position in that type's list, so inserting or reordering rows changes which field stored entries
// change. Types left unset have no rows, and their entries are dropped.
ActionParamTable MakeTable() {
  ActionParamTable t;
  // Straight move and charge: targets, offsets and angles of the move block.
  t[2] = {Field("目標X", -16383, 16383, MOVE_FIELD(m_sTargetX)),
          Field("目標X(dot)", -640, 640, MOVE_FIELD(m_sTargetDotX)),
          Field("目標Y", -16383, 16383, MOVE_FIELD(m_sTargetY)),
          Field("目標Y(dot)", -640, 640, MOVE_FIELD(m_sTargetDotY)),
          Field("角度", -7200, 7200, MOVE_FIELD(m_sAngle)),
          Field("分身値による増加角度", -7200, 7200, MOVE_FIELD(m_sAngleStep))};
  t[5] = {Field("目標のズレX(bl)", -640, 640, MOVE_FIELD(m_sTargetX)),
          Field("目標Xのズレ(dot)", -640, 640, MOVE_FIELD(m_sTargetDotX)),
          Field("目標Yのズレ(bl)", -640, 640, MOVE_FIELD(m_sTargetY)),
          Field("目標Yのズレ(dot)", -640, 640, MOVE_FIELD(m_sTargetDotY)),
          Field("角度", -7200, 7200, MOVE_FIELD(m_sAngle)),
          Field("分身値による増加角度", -7200, 7200, MOVE_FIELD(m_sAngleStep))};
  t[6] = {Field("誘導性能の悪さ", 0, 10, MOVE_FIELD(m_sRadius)),
          Field("分身値による増加誘導性能の悪さ", 0, 10, MOVE_FIELD(m_sRadiusStep)),
          Field("目標Xのズレ(bl)", -640, 640, MOVE_FIELD(m_sTargetX)),
          Field("目標Xのズレ(dot)", -640, 640, MOVE_FIELD(m_sTargetDotX)),
          Field("目標Yのズレ(bl)", -640, 640, MOVE_FIELD(m_sTargetY)),
          Field("目標Yのズレ(dot)", -640, 640, MOVE_FIELD(m_sTargetDotY))};
  t[9] = {Sound(9)};
  t[10] = {Sound(10)};
  // The shot sheet holds graphics 0 to 119 (four column pairs of thirty):
  // an arranged number stops at the last of them, as the stored block's
  // number does.
  t[11] = {Field("グラフィック", 0, 119, SHOT_FIELD(m_sGraphic)),
           Field("Z座標", 0, 7, SHOT_FIELD(m_byDrawPriority)),
           Formation(0),
           Formation(1),
           Formation(2),
           Field("発射数", 0, 127, SHOT_FIELD(m_byCount)),
           Field("発射数に対する分身数", 0, 20, SHOT_FIELD(m_byVolleys)),
           Field("角度のズレ", -7200, 7200, SHOT_FIELD(m_sAngle)),
           Field("分身値による角度のズレ", -7200, 7200, SHOT_FIELD(m_sAngleStep)),
           Field("分散角度", 0, 180, SHOT_FIELD(m_sSpread)),
           Field("発射位置のズレX(dot)", -640, 640, SHOT_FIELD(m_sOffsetX)),
           Field("分身値による発射位置のズレX(dot)", -640, 640, SHOT_FIELD(m_sOffsetXStep)),
           Field("発射位置のズレY(dot)", -640, 640, SHOT_FIELD(m_sOffsetY)),
           Field("分身値による発射位置のズレY(dot)", -640, 640, SHOT_FIELD(m_sOffsetYStep)),
           Sound(11),
           Field("勢力", 0, 7, SHOT_FIELD(m_byObjectKind)),
           MoveType(0),
           MoveType(1),
           MoveType(2),
           Field("速度", -200, 200, SHOT_FIELD(m_sSpeed)),
           Field("分身値による増加速度", -200, 200, SHOT_FIELD(m_sSpeedStep)),
           Field("加速度", -200, 200, SHOT_FIELD(m_sAccel)),
           Field("分身値による増加加速度", -200, 200, SHOT_FIELD(m_sAccelStep)),
           Field("飛距離(hbl)", 0, 64, SHOT_FIELD(m_sRange)),
           Field("分身値による増加飛距離", -40, 40, SHOT_FIELD(m_sRangeStep)),
           Field("存在時間(1/10s)", 0, 999, SHOT_FIELD(m_sLifeTime)),
           Field("分身値よる増加存在時間", -99, 99, SHOT_FIELD(m_sLifeTimeStep)),
           Field("消滅値", 0, 9, SHOT_FIELD(m_byClashStrength)),
           Field("威力", -999999, 999999, SHOT_FIELD(m_nPower)),
           Field("衝撃", -20, 20, SHOT_FIELD(m_byImpact)),
           Field("エフェクト", 0, 999, SHOT_FIELD(m_sHitEffect), Check::Effect),
           Field("取得アイテム", 0, 9999, SHOT_FIELD(m_sItemIndex), Check::ShotItem)};
  t[12] = {Field("勢力", 0, 7, SHOT_FIELD(m_byObjectKind)),
           Field("Z座標", 0, 7, SHOT_FIELD(m_byDrawPriority)),
           Field("威力", -999999, 999999, SHOT_FIELD(m_nPower)),
           Field("衝撃", -20, 20, SHOT_FIELD(m_byImpact)),
           Field("エフェクト", 0, 999, SHOT_FIELD(m_sHitEffect), Check::Effect),
           Field("取得アイテム", 0, 9999, SHOT_FIELD(m_sItemIndex), Check::ShotItem),
           Sound(12)};
  // The summoned index is checked against the common or stage list chosen by the shot's summon
  // palette (0 or 1); any other palette rejects the change.
  t[13] = {Field("ブロック", 0, 9999, SHOT_FIELD(m_sSummonIndex), Check::SummonBlock),
           Formation(0),
           Formation(1),
           Formation(2),
           Field("数", 0, 127, SHOT_FIELD(m_byCount)),
           Field("召喚位置のズレX(dot)", -640, 640, SHOT_FIELD(m_sOffsetX)),
           Field("召喚位置のズレY(dot)", -640, 640, SHOT_FIELD(m_sOffsetY)),
           Sound(13)};
  // Summons keep the summoned object's life time in the range member.
  t[14] = {Field("キャラ", 0, 9999, SHOT_FIELD(m_sSummonIndex), Check::SummonChara),
           Field("存在時間(1/10s)", 0, 9999, SHOT_FIELD(m_sRange)),
           Field("勢力", 0, 7, SHOT_FIELD(m_byObjectKind)),
           Formation(0),
           Formation(1),
           Formation(2),
           Field("数", 0, 127, SHOT_FIELD(m_byCount)),
           Field("召喚位置のズレX(dot)", -640, 640, SHOT_FIELD(m_sOffsetX)),
           Field("召喚位置のズレY(dot)", -640, 640, SHOT_FIELD(m_sOffsetY)),
           Sound(14)};
  t[15] = {Field("アイテム", 0, 9999, SHOT_FIELD(m_sSummonIndex), Check::SummonItem),
           Field("存在時間(1/10s)", 0, 9999, SHOT_FIELD(m_sRange)),
           Formation(0),
           Formation(1),
           Formation(2),
           Field("数", 0, 127, SHOT_FIELD(m_byCount)),
           Field("召喚位置のズレX(dot)", -640, 640, SHOT_FIELD(m_sOffsetX)),
           Field("召喚位置のズレY(dot)", -640, 640, SHOT_FIELD(m_sOffsetY)),
           Sound(15)};
  // In Param rows the last argument is the index in m_vecParams, not the row's position.
  t[17] = {Param("次のステージの番号", 0, 99, 1),
           Param("次のステージの初期位置X(bl)", 0, 999, 6),
           Param("次のステージの初期位置Y(bl)", 0, 999, 7),
           Param("クリア後のワールドマップの位置X", 0, 999, 3),
           Param("クリア後のワールドマップの位置Y", 0, 999, 4)};
  t[19] = {Param("メッセージID", 0, 999, 13),
           Param("座標X", 0, 16383, 1),
           Param("座標Y", 0, 16383, 2),
           Param("表示位置のズレX(dot)", -999, 999, 3),
           Param("表示位置のズレY(dot)", -999, 999, 4)};
  t[20] = {Field("距離(hbl)", 0, 64, MOVE_FIELD(m_sDistance)),
           Field("分身値による増加距離(hbl)", -40, 40, MOVE_FIELD(m_sDistanceStep)),
           Field("目標X", -16383, 16383, MOVE_FIELD(m_sTargetX)),
           Field("目標Y", -16383, 16383, MOVE_FIELD(m_sTargetY)),
           Field("目標Xのズレ(dot)", -640, 640, MOVE_FIELD(m_sTargetDotX)),
           Field("目標Yのズレ(dot)", -640, 640, MOVE_FIELD(m_sTargetDotY))};
  t[21] = {Param("対象勢力", 0, 7, 2), Param("対象キャラID", 0, 99, 10),
           Param("キャラ変数と比較する数値", -999999, 999999, 13)};
  // The variable numbers of both sides move with what each side names; the rows between them are
  // plain parameters.
  t[22] = {Field("変数（左辺）", 0, 999, StatusLeftIndex, Check::StatusLeft),
           Param("定数", -999999, 999999, 8),
           Param("乱数の最小値", -999999, 999999, 9),
           Param("乱数の最大値", -999999, 999999, 10),
           Field("変数（右辺）", 0, 999, StatusRightIndex, Check::StatusRight)};
  t[24] = {Param("対象勢力", 0, 7, 1)};
  // Parameter 0 picks the list the item number is checked against: 0 common, 1 stage; any other
  // value is not checked.
  t[25] = {Param("アイテム", 0, 9999, 1, Check::ItemGet)};
  // When parameter 0 is 4, the graphic is checked against the animation sets; otherwise it must be
  // below 120.
  t[26] = {Param("グラフィック", 0, 999, 1, Check::Graphic), Param("ズレ", -999, 999, 2)};
  t[29] = {Param("エフェクト", 0, 999, 0, Check::Effect),
           Param("座標X", 0, 16383, 2),
           Param("座標Y", 0, 16383, 3),
           Param("表示位置のズレX(dot)", -999, 999, 4),
           Param("表示位置のズレY(dot)", -999, 999, 5),
           Param("拡大率(%)", 0, 1000, 7)};
  t[30] = {Param("キャラエフェクト", 0, 999, 0, Check::CharaEffect)};
  t[31] = {Param("画面エフェクト", 0, 999, 0, Check::ScreenEffect)};
  t[32] = {Param("ピクチャー", 0, 9999, 0, Check::Picture),
           Param("ピクチャーID", 0, 999, 13),
           Param("座標X", 0, 16383, 2),
           Param("座標Y", 0, 16383, 3),
           Param("表示位置のズレX(dot)", -999, 999, 4),
           Param("表示位置のズレY(dot)", -999, 999, 5),
           Param("拡大率(%)", 0, 1000, 7)};
  t[33] = {Param("R", 0, 255, 0), Param("G", 0, 255, 1), Param("B", 0, 255, 2), Param("%", 0, 100, 3)};
  t[34] = {Param("背景番号", 0, 8, 0)};
  t[35] = {Param("効果音", 0, 9999, 0, Check::Sound)};
  t[36] = {Param("BGM", 0, 999, 0, Check::Music)};
  return t;
}

// The value must be below the size of the list the row indexes.
bool PassesRangeCheck(FlowContext& ctx, const Desc& row, FlowCommand& c, std::int32_t v, FlowActor* chara) {
  // A negative v passes every test made with this.
  auto below = [&](FlowList list) { return v < ctx.ListCount(list); };
  auto& p = c.m_vecParams;
  switch (row.check) {
    case Check::None: return true;
    case Check::Sound: return below(FlowList::Sounds);
    case Check::Effect: return below(FlowList::Effects);
    case Check::CharaEffect: return below(FlowList::CharaEffects);
    case Check::ScreenEffect: return below(FlowList::ScreenEffects);
    case Check::Picture: return below(FlowList::Pictures);
    case Check::Music: return below(FlowList::Music);
    case Check::Graphic: return p.At(0) == 4 ? below(FlowList::AnimeSets) : v < 120;
    case Check::ShotItem:
      // The palette the shot's item is taken from: 1 common, 2 stage, 0 none (nothing to test).
      if (!c.m_Shot) return false;
      if (c.m_Shot->m_byItemPalette == 1) return below(FlowList::CommonItems);
      if (c.m_Shot->m_byItemPalette == 2) return below(FlowList::StageItems);
      return true;
    case Check::SummonBlock:
    case Check::SummonChara:
    case Check::SummonItem: {
      if (!c.m_Shot) return false;
      // A missing shot block, or a palette other than 0 or 1, rejects the change.
      const int source = c.m_Shot->m_bySummonPalette;  // 0 common, 1 stage
      if (source != 0 && source != 1) return false;
      const bool common = source == 0;
      if (row.check == Check::SummonBlock) return below(common ? FlowList::CommonBlocks : FlowList::StageBlocks);
      if (row.check == Check::SummonChara) return below(common ? FlowList::CommonCharas : FlowList::StageCharas);
      return below(common ? FlowList::CommonItems : FlowList::StageItems);
    }
    case Check::ItemGet:
      if (p.At(0) == 0) return below(FlowList::CommonItems);
      if (p.At(0) == 1) return below(FlowList::StageItems);
      return true;
    case Check::StatusLeft:
    case Check::StatusRight: {
      // What the side names: 0 a character status (selector 0 = a variable), 1 a variable, 2 a flow variable.
      const bool left = row.check == Check::StatusLeft;
      int kind;
      int scope;
      if (left) {
        // Kind -1 (a character status other than a variable, or an unknown selector) is not
        // checked. Example: with parameter 0 = 1 and parameter 1 = 1, v is checked against the
        // stage values.
        kind = p.At(0) == 0 ? (p.At(4) == 0 ? 0 : -1) : p.At(0) == 1 ? 1 : p.At(0) == 2 ? 2 : -1;
        scope = p.At(1);
      } else {
        const int source = p.At(7);
        kind = source == 2 ? (p.At(14) == 0 ? 0 : -1) : source == 3 ? 1 : source == 4 ? 2 : -1;
        scope = p.At(11);
      }
      switch (kind) {
        // A character variable needs the actor: with none, the change is rejected.
        case 0: return chara && v < chara->Variables().Count();
        case 1:
          if (scope == 0) return v < ctx.CommonValues().Count();
          if (scope == 1) return v < ctx.StageValues().Count();
          return true;
        // Flow variable numbers pass only up to 2.
        case 2: return v <= 2;
        default: return true;
      }
    }
  }
  return true;
}

}  // namespace

// A locator takes precedence; rows made by Param have none and use parameter param.
ValueRef ActionParamDesc::Field(FlowCommand& command) const {
  if (locate) return locate(command);
  return ValueRef(&command.m_vecParams.At(param));
}

const ActionParamTable& GetActionParamTable() {
  // Built once, on the first call; initialisation of a function-local static is thread-safe in
  // C++11.
  static const ActionParamTable table = MakeTable();
  return table;
}

// Makes the table get built at this call rather than at its first lookup.
void BuildActionParamTable() { (void)GetActionParamTable(); }

void ApplyParamChange(FlowContext& ctx, FlowCommand& command, CheckedArray<std::int32_t>& entry, FlowActor* chara) {
  // Entry layout: 0 type, 1 row, 2 operator, 3 operand source, 4 operand index. Example: an item
  // command of kind 2 is type 17, so only entries whose element 0 is 17 touch it.
  const int type = command.m_byKind + (command.IsItemCommand() ? 15 : 0);
  if (entry.At(0) != type || type < 0 || type >= 40) return;
  const auto& rows = GetActionParamTable()[static_cast<std::size_t>(type)];
  const int rowIndex = entry.At(1);
  // Types without rows (including those whose getter and setter do nothing)
  // and parameter numbers without a row are dropped.
  if (rowIndex < 0 || rowIndex >= static_cast<int>(rows.size())) return;
  const Desc& row = rows[static_cast<std::size_t>(rowIndex)];
  const ValueRef field = row.Field(command);
  if (!field.Valid()) return;  // the command has no block for this row

  std::int32_t operand = 0;
  const int index = entry.At(4);
  switch (entry.At(3)) {
    case 0:
    case 1:
    case 2: {
      // Sources 0, 1 and 2 are the common values, the stage values and the actor's variables.
      // Index 0 is never read, so the first usable index is 1. Source 2 with no actor drops the
      // entry.
      CheckedArray<std::int32_t>* list = entry.At(3) == 0   ? &ctx.CommonValues()
                                         : entry.At(3) == 1 ? &ctx.StageValues()
                                         : chara            ? &chara->Variables()
                                                            : nullptr;
      if (!list || index < 1 || index >= list->Count()) return;
      operand = list->At(index);
      break;
    }
    case 3: {
      std::int32_t* slot = ctx.ResultSlot();
      // Index 1 reads slot[0] and index 2 reads slot[1]. Any other index raises a debug box and
      // drops the entry, before the slot is tested for null.
      if (index != 1 && index != 2) {
        DebugErrorBox("nValNum = %d, nPoint = %d", index, slot ? slot[0] : 0);
        return;
      }
      if (!slot) return;
      operand = slot[index - 1];
      break;
    }
    default: return;
  }

  std::int32_t lower = row.lower;
  std::int32_t upper = row.upper;
  // Formation and move-type rows take their bounds from the shot's pattern or trajectory entry;
  // for example, pattern 4 with boundsIndex 1 reads entry 13. An entry past the table's end drops
  // the change.
  if (row.bounds != ArrangeBounds::Own) {
    if (!command.m_Shot) return;
    const auto table = row.bounds == ArrangeBounds::Pattern ? ShotPatternParams() : TrajectoryParams();
    const int kind = row.bounds == ArrangeBounds::Pattern ? command.m_Shot->m_byPattern : command.m_Shot->m_byTrajectory;
    const std::size_t at = static_cast<std::size_t>(kind) * 3 + static_cast<std::size_t>(row.boundsIndex);
    if (at >= table.size()) return;
    lower = table[at].minimum;
    upper = table[at].maximum;
  }

  std::int32_t v = field.Get();
  ApplyOperator(v, operand, entry.At(2), lower, upper);
  // A value that fails the row's check leaves the field unchanged.
  if (!PassesRangeCheck(ctx, row, command, v, chara)) return;
  field.Set(v);
}

void ApplyArrangements(FlowContext& ctx, ArrangementList& list, FlowCommand& command, FlowActor* chara) {
  // Entries are applied in list order. Each reads the field afresh, so later entries build on the
  // results of earlier ones.
  for (auto& entry : list.m_lstEntries) ApplyParamChange(ctx, command, entry, chara);
}
