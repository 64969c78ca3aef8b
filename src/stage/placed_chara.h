// A character the stage places at start or a flow summons: every character
// but the hero. It may carry an item that the hero gets when it dies, and it
// is active (moves, collides, runs its flows) only inside its activation area
// or while its activation group is switched on.
#pragma once
#include <cstdint>

#include "stage/chara.h"
#include "stage/item_object.h"

class PlacedChara : public Chara {
 public:
  explicit PlacedChara(StageView* view = nullptr);

  void OnScaleChanged(int scale) override;
  void UpdateHitX() override;
  void UpdateHitY() override;
  ItemObject* CarriedItem() override { return &m_Item; }
  int KeepInBoundsX() override { return ClampX(2); }
  int KeepInBoundsY() override { return ClampY(2); }
  int MoveX() override;
  int MoveY() override;
  int ActionStep(int dying) override;
  void StartJump(JumpInstance& j) override;

  // def's scale 0 is written back as 1.
  void Setup(int id, CharaDef& def, const ItemObject* item, double x, double y, int copyIndex);
  void SetCell(int col, int row);
  int ActivationTest(CheckedArray<std::uint8_t>& switches);
  int IsActive(CheckedArray<std::uint8_t>& switches);
  int OverlapsRect(double left, double top, double right, double bottom) const {
    return m_dX <= right && m_dRight >= left && m_dY <= bottom && m_dBottom >= top;
  }

  std::int32_t m_bInArea = 0;
  std::int32_t m_bActive = 0;
  ItemObject m_Item;
  std::int32_t m_nItemBadgeTimer = 0;
  std::int32_t m_bActSkipX = 0;
  std::int32_t m_bActSkipY = 0;
  std::int32_t m_bActivatedOnce = 0;
};
