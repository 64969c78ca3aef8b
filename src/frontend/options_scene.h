// The options scene (scene 7): the user's settings edited in place with up
// and down. Colour and sound volume act at once; "user_data\Option.dat" is
// written only when the scene is left, and the music player is released
// or re-created by the music volume then.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/scene_base.h"
#include "gfx/surface.h"

struct FrontendContext;

class OptionScene : public SceneBase {
 public:
  enum State { StateFadeIn = 0, StateMenu = 1, StateFadeOut = 2 };
  enum Kind {
    KindColour = 0, KindGamepad, KindBgm, KindSe, KindRanking, KindRankingName, KindAutoSave, KindPlayOrder,
    KindMessage, KindBack
  };
  static constexpr int PicWindow = 46, PicAccessory = 50;
  static constexpr int KindCount = 10;

  explicit OptionScene(FrontendContext& ctx);
  ~OptionScene() override;

  void Step() override;
  void Init() override;
  void FadeIn() override;
  void FadeOut() override;

  // The text an option shows (the name for kind 5; empty for "back").
  std::string ValueText(int kind) const;
  // The maximum of an option's value (all start at 0); -1 for none.
  static int MaxOf(int kind);

 private:
  void Menu();
  void Edit();
  std::int32_t* MemberOf(int kind) const;
  void Changed(int kind);
  bool DrawSurface();
  // The option surface on the back buffer, drawn again first when it was lost.
  void ShowSurface();
  int ValueColumn(int kind) const;
  void Fail();

  FrontendContext& m_ctx;
  int m_nState = -1;
  int m_nSubState = 0;
  std::int32_t m_nItemCount = 0;
  std::array<std::int32_t, KindCount> m_nItemKind{};
  int m_nEditKind = 0;
  std::int32_t m_nSavedValue = 0;
  std::int32_t* m_pValue = nullptr;
  int m_nMin = 0, m_nMax = 0;
  DDSURFACEDATA m_SurfaceSD;
  bool m_bLoaded = false;
};

std::unique_ptr<SceneBase> CreateOptionsScene(FrontendContext& ctx);
