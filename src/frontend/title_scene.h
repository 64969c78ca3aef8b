// The title screen (scene 0): the title picture with the project's main
// menu, and the save-slot lists that new game and continue open. It decides
// the play kind of what follows and hands over to the next scene.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "core/scene_base.h"
#include "gfx/surface.h"

struct FrontendContext;

class TitleScene : public SceneBase {
 public:
  // State handlers, in order.
  enum State { StateFadeIn = 0, StateMenu = 1, StateNewGame = 2, StateContinue = 3, StateFadeOut = 4 };
  // Title command kinds (index in the title command list).
  enum Kind { KindNewGame = 0, KindContinue, KindChallenge, KindFree, KindReplay, KindOptions, KindQuit };
  // Built-in pictures the title uses.
  static constexpr int PicWindow = 46, PicTitle = 48, PicGameMode = 49, PicAccessory = 50;
  static constexpr int SlotX = 160, SlotY = 160, SlotRowHeight = 16, SlotRowsShown = 10;

  explicit TitleScene(FrontendContext& ctx);
  ~TitleScene() override;

  void Step() override;
  void Init() override;
  void FadeIn() override;
  void FadeOut() override;

 private:
  void Menu();
  void SlotChoice(bool newGame);
  void NewGameSetUp();
  void SetPlayKind(int kind);
  // Draws the menu once into the menu surface; false when it cannot be made.
  bool BuildMenuSurface();
  void DrawTitleScreen();
  void Fail();
  // The caption of an item kind.
  std::string Caption(int kind) const;

  FrontendContext& m_ctx;
  int m_nState = -1;
  int m_nSubState = 0;
  std::int32_t m_nItemCount = 0;
  std::array<std::int32_t, 7> m_nItemKind{};
  std::int32_t m_nFirstSlot = 0;
  std::int32_t m_nVisibleSlots = 0;
  int m_nMenuX = 192;
  int m_nMenuY = 240;
  DDSURFACEDATA m_MenuSD;
  bool m_bLoaded = false;
};
