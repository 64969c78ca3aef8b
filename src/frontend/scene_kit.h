// What every front-end menu scene does the same way: its pictures, the
// held-button filter of input device 0, one step of the palette fades, the
// end of its fade-out, the texts of the system data and the text menus
// centred on a column.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/report.h"
#include "progress/ranking.h"

struct DDSURFACEDATA;
struct FrontendContext;
class InputDevice;
class SystemData;

// The fatal path of a scene: quit flag and WM_CLOSE.
void SceneFail(FrontendContext& ctx);
// True when the stage read that just failed was stopped by the window's
// close (ctx.loadStopped): no box, no sound, no fatal path then.
bool LoadStopped(const FrontendContext& ctx);

// The built-in pictures a scene loads in its Init and releases when it goes.
class ScenePictures {
 public:
  explicit ScenePictures(FrontendContext& ctx) : m_ctx(ctx) {}
  ~ScenePictures();
  ScenePictures(const ScenePictures&) = delete;
  ScenePictures& operator=(const ScenePictures&) = delete;
  // False (the scene then fails) when one cannot be loaded.
  bool Load(std::initializer_list<int> pictures);

 private:
  FrontendContext& m_ctx;
  std::vector<int> m_loaded;
};

// Auto-repeat and the held-button filter of input device 0; the device, or
// null when the context has none.
InputDevice* SceneInput(FrontendContext& ctx, int heldMask);
// The start of a scene's frame: false once the program is quitting. Takes
// the frame's input (SceneInput) and, on the scene's first frame (state
// -1), runs its set-up and enters state 0, its fade-in; false when the
// set-up ended the program.
template <class Init>
bool BeginSceneFrame(FrontendContext& ctx, int heldMask, int& state, Init&& init) {
  if (g_bQuit.load()) return false;
  SceneInput(ctx, heldMask);
  if (state == -1) {
    init();
    if (g_bQuit.load()) return false;
    state = 0;
  }
  return true;
}
// Input device 0 as the scene's step filtered it (null without one).
InputDevice* Device0(FrontendContext& ctx);
// The direction word of the device (0 without one).
std::uint32_t DirectionKeys(const InputDevice* d);
int Buttons(const InputDevice* d);

// One step of the palette fade at the scene manager's speed; true at its end.
bool SceneFade(FrontendContext& ctx, bool in);
// The end of a fade-out: palette colour 16 on the back buffer, the cursor
// reset when asked, previous scene := own id, the next scene made current.
void FinishFadeOut(FrontendContext& ctx, int ownId, bool resetCursor);
// The scene music of entry `entry` of the system data's lists.
void RequestSceneBgm(FrontendContext& ctx, int entry, int slot, int force);

// Text i of the system data's screen texts ("" when there is none).
std::string SystemText(const SystemData& sys, int i);
// The caption of title command `kind` ("" when there is none).
std::string TitleCaption(const SystemData& sys, int kind);
// `count` screen texts from `first` as one block in a text window of the
// medium font on the back buffer at (x, y); a blank column before each
// text when cursor is set.
void DrawMenuTexts(FrontendContext& ctx, int x, int y, int first, int count, int cursor);

// Whether the play kind has rankings at all.
bool RankingKindOn(const SystemData& sys, int playKind);
// How many ranking lists the play kind enables (0 when its rankings are off).
int EnabledRankingLists(const SystemData& sys, int playKind);
// The texts and switches the ranking lists are drawn with for a play kind.
RankingDrawSettings RankingSettingsFor(const FrontendContext& ctx, int playKind);
