// The character the player controls: the camera follows it, it moves by
// its own x and y steps with the floor effects, jumps with a held key, picks
// items up with its item box (box C) and runs their take commands.
#pragma once
#include <array>
#include <cstdint>
#include <list>
#include <vector>

#include "stage/chara.h"
#include "stagedata/flow.h"

class ItemObject;

struct BoxOverlayEntry {
  std::int32_t type = 0;  // 0 body, 1 box A, 2 box C, 3 box B
  std::int32_t mode = 0;  // 0 none, 1 filled, 2 framed
  std::int32_t colour = 0;
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  std::int32_t blink = 0;
};

class Hero : public Chara {
 public:
  explicit Hero(StageView* view = nullptr);

  void OnScaleChanged(int scale) override;
  void UpdateHitX() override;
  void UpdateHitY() override;
  int KeepInBoundsX() override;
  int KeepInBoundsY() override;
  int MoveX() override;
  int MoveY() override;
  int ActionStep(int dying) override;
  void StartJump(JumpInstance& j) override;
  bool IsHero() const override { return true; }

  // def's scale 0 is written back as 1.
  void Setup(int id, CharaDef& def, double x, double y);
  void SetMoveType(int type, int scaleBoxes, int savePosition, int requestRestore);
  void GetBodyBox(int& ox, int& oy, int& w, int& h) const;
  void RebuildBoxOverlay();
  void UpdateScreenRect();
  int RestorePosition();
  void KeepPreviousBlock() { m_pPrevGroundCell = m_pLastGroundCell; }
  void KeepPreviousFacing() { m_nPrevDir = m_nDir; }
  int IsNotTouching(int itemId) const;
  void ForgetTouch(int itemId);
  int RunItemCommands(ItemObject& item);

  std::int32_t m_nJumpHold = 0;
  std::int32_t m_bJumpReady = 1;
  std::int32_t m_bNoJump = 0;
  double m_dFloorStep = 0;
  std::int32_t m_bJumpDone = 0;
  std::int32_t m_bClearDirKeys = 0;
  std::int32_t m_bClearButtons = 0;
  std::int32_t m_nPrevDir = 0;
  std::int32_t m_bPosSaved = 0;
  std::array<double, 4> m_SavedPos{};
  std::int32_t m_bRestorePos = 0;
  std::list<std::int32_t> m_Touched;
  std::int32_t m_nFloorKind = 0;
  double m_dFloorValue = 0;
  std::int32_t m_nFloorSteps = 0;
  std::int32_t m_nBlockItemWait = 0;
  std::int32_t m_nFrames = 0;
  HitBox m_BoxC;
  std::vector<BoxOverlayEntry> m_BoxOverlay;
  std::vector<FlowCommand> m_PendingItemCmds;
  std::list<std::vector<std::int32_t>> m_ItemArrange;
  // The current sub-step's current-flow jump state is the flow engine's; the
  // stage only needs to know whether the scene's sub-step is the last.
};
