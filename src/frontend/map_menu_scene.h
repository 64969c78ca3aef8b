// The map menu (scene 2), opened from the world map: saving the progress to
// a story slot, switching automatic saving, back to the map, to the title.
// The map's music goes on.
#pragma once
#include <array>
#include <cstdint>

#include "core/scene_base.h"
#include "frontend/scene_kit.h"

struct FrontendContext;

class MapMenuScene : public SceneBase {
 public:
  enum State { StateFadeIn = 0, StateMenu, StateSave, StateAutoSave, StateBack, StateTitle, StateFadeOut };
  enum Kind { KindSave = 0, KindAutoSave, KindBack, KindTitle };
  static constexpr int PicWindow = 46, PicAccessory = 50;
  static constexpr int MenuX = 264, MenuY = 192, SlotX = 152, SlotY = 160;

  explicit MapMenuScene(FrontendContext& ctx);

  void Step() override;
  void Init() override;
  void FadeIn() override;
  void FadeOut() override;

 private:
  void Menu();
  void Save();
  void AutoSave();
  void ToTitle();
  void DrawMenuScreen();
  void DrawSlots();
  void Cursor();
  void BackToMenu();

  FrontendContext& m_ctx;
  ScenePictures m_pictures;
  int m_nState = -1;
  int m_nSubState = 0;
  std::int32_t m_nItemCount = 0;
  std::array<std::int32_t, 4> m_nItemKind{};
  std::int32_t m_nFirstSlot = 0;
  std::int32_t m_nVisibleSlots = 0;
};
