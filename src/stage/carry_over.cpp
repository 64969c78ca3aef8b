// The hero's definition members each carry-over item moves between stages.
// Items 11, 12, 22, 23 and 24 (HP, SP, time left, lives, music) are kept in
// the progress record's own numbers; the others are members of the hero's
// definition, stored in the carried character's definition. The items
// follow the definition's inheritance groups in their order, each item one
// group the hero can keep (HP and SP between sight and the maxima):
//    0 graphic (kind, number, row; a number 0 is stored back as 1, so the
//      hero stays a hero)        1 animation set
//    2 draw priority             3 transparency
//    4 the running character effect (id, mode, loop) as the appearance effect
//    5 facing moves              6 movement type
//    7 invincibility and its colour                            8 scale
//    9 scroll sync              10 sight (shape and size)
//   13 maximum HP               14 maximum SP
//   15 box A type               16 power      17 impact
//   18 defence                  19 impact defence
//   20 stop (the speed word)    21 the flows
// Items 9, 15 and 18 are the ones later project files inserted into the
// list with the groups of scroll sync, box A type and defence. The name,
// control, kind, conditions, facing, copies and offsets, the defeat and
// hit effects, the icon, the block-character switch, activation, score and
// the reserved byte stay the next stage's own.
#include <algorithm>

#include "progress/progress_data.h"
#include "progress/stage_adapters.h"
#include "stage/stage_scene.h"
#include "stagedata/database_sizes.h"

namespace {

void CopyItem(CharaDef& to, const CharaDef& from, int item) {
  switch (item) {
    case 0:
      to.m_byGraphicKind = from.m_byGraphicKind;
      to.m_sGraphic = from.m_sGraphic;
      to.m_sGraphicRow = from.m_sGraphicRow;
      break;
    case 1: to.m_sAnimeSet = from.m_sAnimeSet; break;
    case 2: to.m_byDrawPriority = from.m_byDrawPriority; break;
    case 3: to.m_byTransparent = from.m_byTransparent; break;
    case 4:
      to.m_sAppearEffect = from.m_sAppearEffect;
      to.m_byAppearEffectOption = from.m_byAppearEffectOption;
      to.m_byAppearEffectMode = from.m_byAppearEffectMode;
      break;
    case 5: to.m_byFacingMoves = from.m_byFacingMoves; break;
    case 6: to.m_byMoveType = from.m_byMoveType; break;
    case 7:
      to.m_byInvincible = from.m_byInvincible;
      to.m_byInvincibleColor = from.m_byInvincibleColor;
      break;
    case 8: to.m_byScale = from.m_byScale; break;
    case 9: to.m_byScrollSync = from.m_byScrollSync; break;
    case 10:
      to.m_bySightShape = from.m_bySightShape;
      to.m_bySightSize = from.m_bySightSize;
      break;
    case 13: to.m_nMaxHp = from.m_nMaxHp; break;
    case 14: to.m_nMaxSp = from.m_nMaxSp; break;
    case 15: to.m_byBoxAType = from.m_byBoxAType; break;
    case 16: to.m_nPower = from.m_nPower; break;
    case 17: to.m_byImpact = from.m_byImpact; break;
    case 18: to.m_nDefence = from.m_nDefence; break;
    case 19: to.m_byImpactResist = from.m_byImpactResist; break;
    case 20: to.m_sSpeed = from.m_sSpeed; break;
    case 21: to.m_vecFlows = from.m_vecFlows; break;
    default: break;
  }
}

}  // namespace

void StageScene::SaveCarriedHeroes() {
  ProgressData& pg = Progress();
  for (std::size_t i = 0; i < m_vecHero.size(); ++i) {
    const Hero& h = *m_vecHero[i];
    CarryOverValues v{h.m_nHp, h.m_nSp, m_nTimeLimit, pg.m_nLives, pg.m_nStageMusic};
    pg.CarryOverSave(static_cast<int>(i), v, [&h](CarriedDefinition& stored, int item, bool toStored) {
      auto* d = dynamic_cast<CarriedCharaDef*>(&stored);
      if (!d || !toStored) return;
      if (item == 4) {
        // The character effect running now: the hero enters the next stage
        // with it, run as it runs now. The appearance effect starts with its
        // option as the mode and its mode as the loop, so the runner's mode
        // goes to the option and its loop to the mode.
        d->m_def.m_sAppearEffect = static_cast<std::int16_t>(h.m_Effect.id);
        d->m_def.m_byAppearEffectOption = static_cast<std::int8_t>(h.m_Effect.id != 0 ? h.m_Effect.mode : 0);
        d->m_def.m_byAppearEffectMode = static_cast<std::int8_t>(h.m_Effect.id != 0 ? h.m_Effect.loop : 0);
        return;
      }
      CopyItem(d->m_def, h.m_Def, item);
    });
  }
}

void StageScene::RestoreCarriedHero(CharaDef& hero) {
  StageRecord& st = MutableSt();
  const CarryOverStageValues back =
      Progress().CarryOverRestore(0, [&hero](CarriedDefinition& stored, int item, bool toStored) {
        auto* d = dynamic_cast<CarriedCharaDef*>(&stored);
        if (!d || toStored) return;
        CopyItem(hero, d->m_def, item);
        if (item == 0 && hero.m_sGraphic == 0) hero.m_sGraphic = 1;
      });
  if (back.hasTimeLimit) st.m_nTimeLimit = std::clamp(back.timeLimit, 0, 999);
  // A music number the project no longer has plays nothing.
  if (back.hasMusic) st.m_nBgm = back.music >= 0 && back.music < GetDatabaseSizes().BgmCount() ? back.music : 0;
}
