// A run-time item: placed in the stage, summoned by a flow, or carried by a
// placed character. Its definition's take commands run when the hero takes it.
#pragma once
#include <cstdint>

#include "stage/stage_object.h"
#include "stagedata/item_def.h"

class Hero;

class ItemObject : public StageObject {
 public:
  explicit ItemObject(StageView* view = nullptr);

  void AdjustForScale(int newScale, int oldScale, int flags) override;

  // def's scale 0 is written back as 1.
  void InitFromDef(int id, ItemDef& def, int held);
  int SetCell(int col, int row, int flags);

  ItemDef m_Def;
  std::int32_t m_nFlowVar1 = 0;
  std::int32_t m_nFlowVar2 = 0;
  std::int32_t m_bHeld = 0;
  // Erased from the item list at the next safe point.
  std::int32_t m_bRemoved = 0;
};


// Gives an item to the hero: 0 when there is no item, it holds nothing, it
// cannot be taken or has not appeared; else the result of its take commands.
int GiveItemToHero(StageView& view, ItemObject* item, Hero* hero);
