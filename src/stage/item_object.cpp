/*
 * Builds run-time items from definitions, places them on the 32-pixel grid and hands them to the
 * hero. InitFromDef must run before SetCell or GiveItemToHero, since both read the copied
 * definition. A held item is present at once and unscaled, while a placed one is scaled.
 * GiveItemToHero shows the get notice, plays the item's sound and returns the hero's
 * RunItemCommands result.
 */
#include "stage/item_object.h"

#include "stage/hero.h"
#include "stagedata/stage_record.h"

namespace {
const AnimEntry kItemSeq0[] = {{0, 15, 1}, {1, 15, 1}, {kAnimLoop, 0, 1}};
const AnimEntry* const kItemAnim[] = {kItemSeq0, nullptr};
}  // namespace

ItemObject::ItemObject(StageView* view) : StageObject(view) {}

void ItemObject::InitFromDef(int id, ItemDef& def, int held) {
  if (def.m_byScale == 0) def.m_byScale = 1;
  m_Def = def;
  const int w = m_pView->St().m_nItemBox[0], h = m_pView->St().m_nItemBox[1];
  // The body is the stage's item box size, centred in a 32-pixel cell: width 20 gives an X offset
  // of 6.
  Init(id, 0, 0, 0, def.m_sGraphic, kItemAnim, 0, 16 - w / 2, 16 - h / 2, w, h, 32, 32, 0, 1, 0);
  m_bWithScroll = 0;
  m_nFlowVar1 = m_nFlowVar2 = 0;
  m_bHeld = held;
  if (held) m_bPresent = 1;
  else SetScale(m_Def.m_byScale, 1, 1);
  // The take commands' loops are expanded by the flow engine when it builds
  // them; the list here is kept as stored.
}

int ItemObject::SetCell(int col, int row, int flags) {
  // Margin cells are added before multiplying by 32: column 2, margin 1 and base offset 6 give x =
  // 102.5.
  m_dX = (col + m_pView->m_AxisX.m_nMargin) * 32 + m_nBaseOfsX + 0.5;
  m_dY = (row + m_pView->m_AxisY.m_nMargin) * 32 + m_nBaseOfsY;
  ShiftForScale(m_Def.m_byScale, 1, flags);
  ClampX(2);
  return ClampY(2);
}

void ItemObject::AdjustForScale(int newScale, int oldScale, int flags) {
  if (newScale == oldScale) return;
  // Y moves up by base height plus offset per scale step: going from 1 to 2 with height 20 and
  // offset 6 lifts the item by 26.
  m_dY -= (newScale - oldScale) * (m_nBaseHeight + m_nBaseOfsY);
  ClampY(2);
}

int GiveItemToHero(StageView& view, ItemObject* item, Hero* hero) {
  if (!item || !hero) return 0;
  // A graphic of 0 marks an empty item.
  if (item->m_nGraphic == 0 || item->m_Def.m_byTakeMode == 2 || !item->m_bPresent) return 0;
  if (item->m_Def.m_byShowGet)
    view.Hooks().ShowItemGet(*hero, item->m_Def.m_byGraphicKind, item->m_Def.m_sGraphic, item->m_Def.m_sGraphicRow);
  view.Audio().PlayUserSe(item->m_Def.m_sSound);
  return hero->RunItemCommands(*item);
}
