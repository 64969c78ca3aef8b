#include "shell/scene_factory.h"

#include "frontend/frontend_scenes.h"
#include "frontend/progress_data.h"
#include "input/input_device.h"
#include "project/system_data.h"
#include "project/user_options.h"
#include "shell/graphics.h"
#include "shell/main_window.h"
#include "shell/scene_manager.h"
#include "shell/shell_state.h"
#include "shell/stage_host.h"

namespace {

// Lives as long as the program: front-end scenes keep pointers into it.
struct FrontendState {
  FrontendContext ctx;
  ProgressData progress;
};

FrontendState& State() {
  static auto* state = new FrontendState();
  return *state;
}

}  // namespace

void InstallSceneFactory() {
  FrontendState& s = State();
  FrontendContext& c = s.ctx;
  SceneManager& sm = g_SceneManager;
  // The live progress record starts as a new game without a save slot.
  ResetProgress(s.progress, g_SystemData.m_nChallengeCount);
  c.inputs = &g_InputDevices;
  for (int i = 0; i < GlobalFontCount; ++i) c.fonts[i] = &g_Fonts[i];
  c.builtins = g_BuiltinSurfaces.data();
  c.builtinCount = BuiltinPictureCount;
  c.system = &g_SystemData;
  c.progress = &s.progress;
  c.options = &g_UserOptions;
  c.playMode = &sm.m_nPlayMode;
  c.playKind = &sm.m_nPlayKind;
  c.rankingOn = &sm.m_bRankingOn;
  c.nextScene = &sm.m_nNextScene;
  c.prevScene = &sm.m_nPrevScene;
  c.fadeSpeed = &sm.m_nFadeSpeed;
  c.lastBgm = &sm.m_nLastBgm;
  c.setScene = [](int id) { g_SceneManager.m_nScene = id; };
  c.freeStageOnly = &g_bFreeStageOnly;
  c.startStage = &g_bStartStage;
  c.requestBgm = [](int number, int loop, int slot, int force) {
    g_SceneManager.RequestBgm(number, loop, slot, force);
  };
  c.postClose = [] { PostMainWindowMessage(platform::WM_CLOSE); };
  c.requestStageFile = [] { return RequestAndWait(g_bReqOpenStage) != 0; };
  c.requestReplayFile = [] { return RequestAndWait(g_bReqOpenReplay) != 0; };
  SetFrontendContext(&c);
  // The stage plays as scene 6; ids the front end does not serve yet fall
  // back to the stand-in scene.
  sm.SetFactory([](int id) { return id == SceneStage ? CreateStageSceneObject() : CreateFrontendScene(id); });
}
