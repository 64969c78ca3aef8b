/*
 * Copies chosen field groups from a palette template into a block, chara or item definition. Each
 * table holds one copy function per inheritance group, in group order, and Inherit calls entry i
 * only when the definition's flag i is non-zero. The three ApplyInheritance methods pick the
 * palette from the template kind and share one template function for the lookup, the checks and
 * the loop.
 */
#include "stagedata/inheritance.h"

#include "stagedata/record_util.h"
#include "stagedata/stage_context.h"

using D = BlockDef;
using C = CharaDef;
using I = ItemDef;

// Entry i serves inherit flag i of a block, so the order of the entries is the group numbering.
const std::array<InheritOp<BlockDef>, BlockDef::kInheritGroups> BlockDefInheritTable{{
    [](D& d, const D& t) { d.m_strName = t.m_strName; },
    [](D& d, const D& t) {
      // Fields that belong together, such as the conditions with their mode and once flags, are
      // copied as one group, so a definition never mixes a template's value with its own partner
      // value.
      d.m_vecConditions.Assign(t.m_vecConditions);
      d.m_byCondMode = t.m_byCondMode;
      d.m_byCondOnce = t.m_byCondOnce;
    },
    [](D& d, const D& t) {
      d.m_byGraphicKind = t.m_byGraphicKind;
      d.m_sGraphic = t.m_sGraphic;
      d.m_sGraphicRow = t.m_sGraphicRow;
    },
    [](D& d, const D& t) { d.m_byDrawLayer = t.m_byDrawLayer; },
    [](D& d, const D& t) { d.m_byHidden = t.m_byHidden; },
    [](D& d, const D& t) {
      d.m_byIconShow = t.m_byIconShow;
      d.m_sIcon = t.m_sIcon;
    },
    [](D& d, const D& t) { d.m_byHit = t.m_byHit; },
    [](D& d, const D& t) { d.m_byExcludeKind = t.m_byExcludeKind; },
    [](D& d, const D& t) {
      d.m_byEffect = t.m_byEffect;
      d.m_nEffectValue = t.m_nEffectValue;
    },
    [](D& d, const D& t) {
      d.m_byItemKind = t.m_byItemKind;
      d.m_sItemIndex = t.m_sItemIndex;
    },
    [](D& d, const D& t) { d.m_byProtected = t.m_byProtected; },
}};

// Entry i serves inherit flag i of a chara; the flow list is the last group.
const std::array<InheritOp<CharaDef>, CharaDef::kInheritGroups> CharaDefInheritTable{{
    [](C& d, const C& t) { d.m_strName = t.m_strName; },
    [](C& d, const C& t) {
      d.m_byController = t.m_byController;
      d.m_byInput = t.m_byInput;
    },
    [](C& d, const C& t) { d.m_byKind = t.m_byKind; },
    [](C& d, const C& t) { d.m_bySearchGroup = t.m_bySearchGroup; },
    [](C& d, const C& t) {
      d.m_vecConditions.Assign(t.m_vecConditions);
      d.m_byCondMode = t.m_byCondMode;
      d.m_byCondOnce = t.m_byCondOnce;
    },
    [](C& d, const C& t) { d.m_byDir = t.m_byDir; },
    [](C& d, const C& t) { d.m_byExtraCopies = t.m_byExtraCopies; },
    [](C& d, const C& t) {
      // Offset, step and mirror of an axis move together, one group for X and one for Y.
      d.m_sOffsetX = t.m_sOffsetX;
      d.m_sOffsetStepX = t.m_sOffsetStepX;
      d.m_byMirrorX = t.m_byMirrorX;
    },
    [](C& d, const C& t) {
      d.m_sOffsetY = t.m_sOffsetY;
      d.m_sOffsetStepY = t.m_sOffsetStepY;
      d.m_byMirrorY = t.m_byMirrorY;
    },
    [](C& d, const C& t) {
      d.m_byGraphicKind = t.m_byGraphicKind;
      d.m_sGraphic = t.m_sGraphic;
      d.m_sGraphicRow = t.m_sGraphicRow;
    },
    [](C& d, const C& t) { d.m_sAnimeSet = t.m_sAnimeSet; },
    [](C& d, const C& t) { d.m_byDrawPriority = t.m_byDrawPriority; },
    [](C& d, const C& t) { d.m_byTransparent = t.m_byTransparent; },
    [](C& d, const C& t) {
      d.m_sAppearEffect = t.m_sAppearEffect;
      d.m_byAppearEffectOption = t.m_byAppearEffectOption;
      d.m_byAppearEffectMode = t.m_byAppearEffectMode;
    },
    [](C& d, const C& t) {
      d.m_sDefeatEffect = t.m_sDefeatEffect;
      d.m_byDefeatEffectMode = t.m_byDefeatEffectMode;
    },
    [](C& d, const C& t) {
      d.m_byIconShow = t.m_byIconShow;
      d.m_sIcon = t.m_sIcon;
    },
    [](C& d, const C& t) { d.m_byFacingMoves = t.m_byFacingMoves; },
    [](C& d, const C& t) { d.m_byMoveType = t.m_byMoveType; },
    [](C& d, const C& t) {
      d.m_byInvincible = t.m_byInvincible;
      d.m_byInvincibleColor = t.m_byInvincibleColor;
    },
    [](C& d, const C& t) { d.m_byBlockChara = t.m_byBlockChara; },
    [](C& d, const C& t) { d.m_byScale = t.m_byScale; },
    [](C& d, const C& t) { d.m_byScrollSync = t.m_byScrollSync; },
    [](C& d, const C& t) {
      d.m_bySightShape = t.m_bySightShape;
      d.m_bySightSize = t.m_bySightSize;
    },
    [](C& d, const C& t) { d.m_nMaxHp = t.m_nMaxHp; },
    [](C& d, const C& t) { d.m_nMaxSp = t.m_nMaxSp; },
    [](C& d, const C& t) { d.m_byBoxAType = t.m_byBoxAType; },
    [](C& d, const C& t) { d.m_nPower = t.m_nPower; },
    [](C& d, const C& t) { d.m_byImpact = t.m_byImpact; },
    [](C& d, const C& t) { d.m_sHitEffect = t.m_sHitEffect; },
    [](C& d, const C& t) { d.m_nDefence = t.m_nDefence; },
    [](C& d, const C& t) { d.m_byImpactResist = t.m_byImpactResist; },
    [](C& d, const C& t) { d.m_sSpeed = t.m_sSpeed; },
    [](C& d, const C& t) {
      d.m_byActivationArea = t.m_byActivationArea;
      d.m_byActivationMode = t.m_byActivationMode;
    },
    [](C& d, const C& t) {
      d.m_sActivationGroup = t.m_sActivationGroup;
      d.m_byActivationGroupOn = t.m_byActivationGroupOn;
    },
    [](C& d, const C& t) { d.m_nScore = t.m_nScore; },
    [](C& d, const C& t) { d.m_byReservedA = t.m_byReservedA; },
    [](C& d, const C& t) {
      // The list takes the template's length and each flow is copied; an
      // empty result gets one default flow (the validation drops it again).
      d.m_vecFlows.Assign(t.m_vecFlows);
      if (d.m_vecFlows.empty()) d.m_vecFlows.emplace_back();
    },
}};

// Entry i serves inherit flag i of an item; the take commands are copied as a whole list through
// Assign.
const std::array<InheritOp<ItemDef>, ItemDef::kInheritGroups> ItemDefInheritTable{{
    [](I& d, const I& t) { d.m_strName = t.m_strName; },
    [](I& d, const I& t) {
      d.m_vecConditions.Assign(t.m_vecConditions);
      d.m_byCondMode = t.m_byCondMode;
      d.m_byCondOnce = t.m_byCondOnce;
    },
    [](I& d, const I& t) { d.m_sReservedA = t.m_sReservedA; },
    [](I& d, const I& t) { d.m_sReservedB = t.m_sReservedB; },
    [](I& d, const I& t) {
      d.m_byGraphicKind = t.m_byGraphicKind;
      d.m_sGraphic = t.m_sGraphic;
      d.m_sGraphicRow = t.m_sGraphicRow;
    },
    [](I& d, const I& t) { d.m_byReservedB = t.m_byReservedB; },
    [](I& d, const I& t) { d.m_byHidden = t.m_byHidden; },
    [](I& d, const I& t) {
      d.m_byIconShow = t.m_byIconShow;
      d.m_sIcon = t.m_sIcon;
    },
    [](I& d, const I& t) { d.m_byScale = t.m_byScale; },
    [](I& d, const I& t) { d.m_byTakeMode = t.m_byTakeMode; },
    [](I& d, const I& t) { d.m_byShowGet = t.m_byShowGet; },
    [](I& d, const I& t) { d.m_sSound = t.m_sSound; },
    [](I& d, const I& t) { d.m_vecTakeCommands.Assign(t.m_vecTakeCommands); },
}};

namespace {

// Steps 1 to 4 of the inheritance, shared by the three classes.
template <class T, std::size_t N>
void Inherit(T& def, CheckedArray<T>* palette, const std::array<InheritOp<T>, N>& table) {
  // Template index 0 or template kind 0 both mean no template.
  if (def.m_sTemplateIndex == 0 || def.m_byTemplateKind == 0) return;
  if (!palette) return;  // any other kind copies nothing
  // A template index that IndexBelow rejects clears the kind, so later checks see no template, and
  // nothing is copied.
  if (!stagedata::IndexBelow(def.m_sTemplateIndex, palette->Count())) {
    def.m_byTemplateKind = 0;
    return;
  }
  const T& tmpl = (*palette)[static_cast<std::size_t>(def.m_sTemplateIndex)];
  // An entry naming itself has nothing to take from itself.
  if (&tmpl == &def) return;
  // A flag list shorter than the table leaves the remaining groups uncopied; flags past the table
  // are ignored.
  const int groups = std::min(def.m_vecInherit.Count(), static_cast<int>(N));
  for (int i = 0; i < groups; ++i) {
    if (def.m_vecInherit[static_cast<std::size_t>(i)] != 0) table[static_cast<std::size_t>(i)](def, tmpl);
  }
}

}  // namespace

// Each class looks up its palette from its own template kind, whatever that palette holds at the
// moment of the call.
void BlockDef::ApplyInheritance() { Inherit(*this, BlockPaletteOf(m_byTemplateKind), BlockDefInheritTable); }
void CharaDef::ApplyInheritance() { Inherit(*this, CharaPaletteOf(m_byTemplateKind), CharaDefInheritTable); }
void ItemDef::ApplyInheritance() { Inherit(*this, ItemPaletteOf(m_byTemplateKind), ItemDefInheritTable); }
