/*
 * Adapts the stage engine's characters and stage to the flow interpreter's FlowActor and
 * FlowContext interfaces. CharaActor forwards each query to its bound Chara and hands out ValueRef
 * handles into the character and its definition, so flow commands read and write those fields in
 * place. Actors for targets and the hero come from the engine's Actor(), so CharaOf can map them
 * back. StageFlowContext reaches the system data, the stage record and the scene through the
 * engine's View() and Scene() on every call, and keeps its own fallback storage when no scene
 * supplies time or stage values.
 */
#include "flow/stage_flow_hooks_adapters.h"

#include "core/numeric.h"
#include "flow/stage_flow_hooks.h"
#include "project/project_database.h"
#include "project/system_data.h"
#include "stage/chara.h"
#include "stage/hero.h"
#include "stage/stage_scene.h"
#include "stagedata/common_palette.h"
#include "stagedata/stage_context.h"
#include "stagedata/stage_record.h"

// --- CharaActor ---
//
// Status fields of a character by selector: the character id is its search
// group, the layer ("Z座標") its draw priority (the draw pass 0-7; its object
// kind, the side its shots and summons take, is no status), the mark
// its icon, sight its sight size (half cells), the stop value its speed word
// (the stop rate is derived from it).

CheckedArray<std::int32_t>& CharaActor::Variables() {
  // A vector shorter than nine entries is padded with zeros, so indices 0 to 8 are always valid; a
  // longer vector keeps its size and contents.
  if (m_pChara->m_vecVar.size() < 9) m_pChara->m_vecVar.resize(9, 0);
  return m_pChara->m_vecVar;
}

// Each case points at the stored field rather than a copy, so a write through the ValueRef changes
// the character or its m_Def at once. Some byte fields are reinterpreted so the ValueRef handles
// them as unsigned bytes. A selector outside the cases gives an empty ValueRef.
ValueRef CharaActor::Status(CharaStatus which) {
  Chara& c = *m_pChara;
  CharaDef& d = c.m_Def;
  switch (which) {
    case CharaStatus::Hp: return ValueRef(&c.m_nHp);
    case CharaStatus::Sp: return ValueRef(&c.m_nSp);
    case CharaStatus::MaxHp: return ValueRef(&d.m_nMaxHp);
    case CharaStatus::MaxSp: return ValueRef(&d.m_nMaxSp);
    case CharaStatus::CharaId: return ValueRef(reinterpret_cast<std::uint8_t*>(&d.m_bySearchGroup));
    case CharaStatus::Layer: return ValueRef(reinterpret_cast<std::uint8_t*>(&d.m_byDrawPriority));
    case CharaStatus::Mark: return ValueRef(&d.m_sIcon);
    case CharaStatus::Sight: return ValueRef(reinterpret_cast<std::uint8_t*>(&d.m_bySightSize));
    case CharaStatus::Power: return ValueRef(&d.m_nPower);
    case CharaStatus::Impact: return ValueRef(&d.m_byImpact);
    case CharaStatus::Defence: return ValueRef(&d.m_nDefence);
    case CharaStatus::ImpactDefence: return ValueRef(reinterpret_cast<std::uint8_t*>(&d.m_byImpactResist));
    case CharaStatus::Stop: return ValueRef(&d.m_sSpeed);
    case CharaStatus::DefeatScore: return ValueRef(&d.m_nScore);
    default: return ValueRef();
  }
}

// Selectors 1 to 6 read definition flags; any other selector reads as 0.
std::uint8_t CharaActor::StateByte(int selector) const {
  const CharaDef& d = m_pChara->m_Def;
  switch (selector) {
    case 1: return static_cast<std::uint8_t>(d.m_byTransparent);
    case 2: return static_cast<std::uint8_t>(d.m_byFacingMoves);
    case 3: return static_cast<std::uint8_t>(d.m_byMoveType);
    case 4: return static_cast<std::uint8_t>(d.m_byInvincible);
    case 5: return static_cast<std::uint8_t>(d.m_byScale);
    case 6: return static_cast<std::uint8_t>(d.m_byScrollSync);
    default: return 0;
  }
}

// Slots are 1-based and run 1 to 4, mapping to m_vecTarget[slot - 1]. For example, slot 2 with a
// one-entry target vector returns null, as does an empty link or a slot outside 1 to 4.
FlowActor* CharaActor::Target(int slot) {
  if (slot < 1 || slot > 4 || static_cast<std::size_t>(slot - 1) >= m_pChara->m_vecTarget.size()) return nullptr;
  Chara* t = m_pChara->m_vecTarget[static_cast<std::size_t>(slot - 1)];
  return t ? &m_pEngine->Actor(*t) : nullptr;
}

bool CharaActor::IsHero() const { return m_pChara->IsHero(); }
// Direction 0 counts as facing left; every other value counts as facing right.
bool CharaActor::FacesLeft() const { return m_pChara->m_nDir == 0; }
bool CharaActor::IsStanding() const {
  // Standing requires all three: not flying, not falling, and move type 0.
  return !m_pChara->m_bFlying && m_pChara->m_Def.m_byMoveType == 0 && !m_pChara->m_bFalling;
}
// The hero is present on every sub-step with its in-view flag set: whether
// it is on the screen is asked of its rectangle.
bool CharaActor::IsInView() const {
  return m_pChara->IsHero() ? m_pChara->IsOnScreen() != 0 : m_pChara->m_bOnScreen != 0;
}
// Any one of defeated, removed or not present counts as out of play.
bool CharaActor::IsOutOfPlay() const {
  return m_pChara->m_bDefeated || m_pChara->m_bRemoved || !m_pChara->m_bPresent;
}
int CharaActor::TestRange(const Condition& condition) { return m_pChara->TestRange(condition); }
// Flows set HP through the change operation: what they set holds, the
// character's invincibility included (it guards against damage only).
void CharaActor::ChangeHp(std::int32_t delta, std::int32_t display) { m_pChara->ChangeHp(delta, 1, display); }
void CharaActor::ChangeSp(std::int32_t delta, std::int32_t display) { m_pChara->ChangeSp(delta, display); }
void CharaActor::RefreshStopRate() {
  // A write to the Stop status changes only m_sSpeed; the derived m_dCarryDecay follows it only
  // when this runs.
  m_pChara->m_dCarryDecay = SpeedFromHundredths(*m_pChara->m_pView, m_pChara->m_Def.m_sSpeed);
}
void CharaActor::RefreshSight() {
  Chara& c = *m_pChara;
  // The mask is rebuilt only for a hero with a non-zero sight shape whose view is a StageScene;
  // other characters only get the pixel sight.
  c.m_nSight = HalfCellsToPixels(c.m_Def.m_bySightSize);
  // The hero's darkness mask is cut for its sight: a new sight needs a new mask.
  if (c.IsHero() && c.m_Def.m_bySightShape != 0)
    if (auto* scene = dynamic_cast<StageScene*>(c.m_pView)) scene->BuildSightMask(c.m_nSight, c.m_Def.m_bySightShape);
}
std::int32_t CharaActor::ScreenCentreX() const { return m_pChara->ScreenCentreX(); }
std::int32_t CharaActor::ScreenCentreY() const { return m_pChara->ScreenCentreY(); }
// The last row of the drawn rectangle, where the feet are.
std::int32_t CharaActor::ScreenBottom() const { return m_pChara->m_rcScreen[1] + m_pChara->m_nDrawH - 1; }
bool CharaActor::IsAirborne() const { return m_pChara->m_bFlying != 0; }

// --- StageFlowContext ---

StageFlowContext::StageFlowContext(StageFlowEngine& engine) : m_engine(engine) {}

// The flags are copied from the system data into the mutable cache on every call, so a changed
// SystemData shows at the next call. The returned reference stays the same, but its contents are
// overwritten each time.
const FlowSwitches& StageFlowContext::Switches() const {
  const SystemData& s = m_engine.View().Sys();
  m_switches.c525 = s.m_bCompat525;
  m_switches.c669 = s.m_bCompat669;
  m_switches.c695 = s.m_bCompat695;
  m_switches.c744 = s.m_bCompat744;
  m_switches.c752 = s.m_bCompat752;
  m_switches.c819 = s.m_bCompat819;
  m_switches.c861 = s.m_bCompat861;
  m_switches.c875 = s.m_bCompat875;
  m_switches.c895 = s.m_bCompat895;
  m_switches.c896 = s.m_bCompat896;
  m_switches.c904 = s.m_bCompat904;
  m_switches.c981 = s.m_bCompat981;
  return m_switches;
}

// The engine answers with its own values until SetCommonValues supplies the progress record's.
CheckedArray<std::int32_t>& StageFlowContext::CommonValues() { return m_engine.CommonValues(); }

// The scene's vector is used only when a scene exists and the vector is non-empty. Otherwise
// writes go to the context's own 1000-entry array, which the scene never sees.
CheckedArray<std::int32_t>& StageFlowContext::StageValues() {
  StageScene* scene = m_engine.Scene();
  if (scene && !scene->m_vecStageVar.empty()) return scene->m_vecStageVar;
  return m_ownStageValues;
}

// This is read fresh on each call, so it follows the executor context that an ExecutorGuard saves
// and restores.
std::int32_t* StageFlowContext::ResultSlot() { return m_engine.Exec().resultSlot; }

FlowActor* StageFlowContext::PlayingHero() {
  Hero* h = m_engine.View().PlayingHero();
  return h ? &m_engine.Actor(*h) : nullptr;
}

// The scroll speeds point into the mutable stage record; writing them leaves the view's axes
// unchanged until ApplyScrollSpeed runs. Without a scene, Time points at the context's own
// counter.
ValueRef StageFlowContext::Stage(StageStatus which) {
  StageView& v = m_engine.View();
  switch (which) {
    case StageStatus::Time: {
      StageScene* scene = m_engine.Scene();
      return ValueRef(scene ? &scene->m_nTimeLimit : &m_nOwnTime);
    }
    case StageStatus::ScrollX: return ValueRef(&v.MutableSt().m_nAutoScrollSpeedX);
    case StageStatus::ScrollY: return ValueRef(&v.MutableSt().m_nAutoScrollSpeedY);
    case StageStatus::Score: return ValueRef(&v.m_nScore);
    case StageStatus::Lives: return ValueRef(&m_engine.Lives());
  }
  return ValueRef();
}

// The scene's flag is inverted, so m_bNoTimeLimit 0 means a limit runs. A bare view falls back to
// the record's m_nTimeLimitOn.
bool StageFlowContext::HasTimeLimit() const {
  StageScene* scene = m_engine.Scene();
  if (scene) return scene->m_bNoTimeLimit == 0;
  return m_engine.View().St().m_nTimeLimitOn != 0;
}

// Axis 0 reads X; any other axis reads Y.
std::int32_t StageFlowContext::AutoScrollOn(int axis) const {
  const StageRecord& st = m_engine.View().St();
  return axis == 0 ? st.m_nAutoScrollX : st.m_nAutoScrollY;
}

// This pushes the record's on flag and current speed into the view's axis; any non-zero axis means
// Y.
void StageFlowContext::ApplyScrollSpeed(int axis) {
  StageView& v = m_engine.View();
  const StageRecord& st = v.St();
  if (axis == 0) v.m_AxisX.SetSpeed(st.m_nAutoScrollX, st.m_nAutoScrollSpeedX, v.D());
  else v.m_AxisY.SetSpeed(st.m_nAutoScrollY, st.m_nAutoScrollSpeedY, v.D());
}

// The fractional scroll position is truncated toward zero.
std::int32_t StageFlowContext::ViewX() const { return TruncToInt(m_engine.View().m_AxisX.m_dPos); }
std::int32_t StageFlowContext::ViewY() const { return TruncToInt(m_engine.View().m_AxisY.m_dPos); }

void StageFlowContext::SetDeathCheck() { m_engine.View().m_bDeathCheck = 1; }

// The warp command body runs directly for the actor's character, with internal set and no flow or
// command instance. The result is 0 when the actor is not one of the engine's characters or when
// no warp body is registered.
int StageFlowContext::Warp(FlowActor& who, FlowCommand& command) {
  Chara* c = StageFlowEngine::CharaOf(&who);
  CharaCommandFn body = GetCommandBody(kFlowCmdWarp);
  if (!c || !body) return 0;
  CommandContext ctx{m_engine, *c, nullptr, nullptr, command, m_engine.Exec().resultSlot};
  ctx.internal = 1;
  return body(ctx);
}

// Sizes come from the global project database, the common palette and this stage's record,
// narrowed to int32. A list value outside the cases gives 0.
std::int32_t StageFlowContext::ListCount(FlowList list) const {
  const ProjectDatabase& db = g_ProjectDatabase;
  const StageRecord& st = m_engine.View().St();
  const CommonPaletteData& common = CommonPalette();
  auto n = [](std::size_t s) { return static_cast<std::int32_t>(s); };
  switch (list) {
    case FlowList::Sounds: return n(db.m_vecSound.size());
    case FlowList::Effects: return n(db.m_vecEffect.size());
    case FlowList::CharaEffects: return n(db.m_vecCharaEffect.size());
    case FlowList::ScreenEffects: return n(db.m_vecScrEffect.size());
    case FlowList::Pictures: return n(db.m_vecPicture.size());
    case FlowList::Music: return n(db.m_vecBgm.size());
    case FlowList::AnimeSets: return n(db.m_vecAnimeSet.size());
    case FlowList::CommonBlocks: return n(common.m_vecBlocks.size());
    case FlowList::CommonCharas: return n(common.m_vecCharas.size());
    case FlowList::CommonItems: return n(common.m_vecItems.size());
    case FlowList::StageBlocks: return n(st.m_vecBlockPalette.size());
    case FlowList::StageCharas: return n(st.m_vecCharaPalette.size());
    case FlowList::StageItems: return n(st.m_vecItemPalette.size());
  }
  return 0;
}
