#include "shell/stage_host.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "audio/sound_effect.h"
#include "core/report.h"
#include "core/thread.h"
#include "flow/cmd_common.h"
#include "flow/effect_runtime.h"
#include "flow/message_window.h"
#include "frontend/stage_start.h"
#include "gfx/effects.h"
#include "gfx/gfx.h"
#include "gfx/surface.h"
#include "platform/clock.h"
#include "platform/key_state.h"
#include "progress/progress_data.h"
#include "progress/replay.h"
#include "progress/save_slots.h"
#include "progress/stage_adapters.h"
#include "project/system_data.h"
#include "project/user_options.h"
#include "project/world_map.h"
#include "shell/audio_glue.h"
#include "shell/graphics.h"
#include "shell/main_window.h"
#include "shell/scene_factory.h"
#include "shell/scene_manager.h"
#include "shell/shell_state.h"
#include "shell/startup.h"
#include "shell/system_ini.h"
#include "shell/trace_log.h"
#include "shell/ui_loop.h"
#include "stagedata/stage_context.h"
#include "stagedata/stage_file.h"
#include "stagedata/stage_record.h"

namespace {

// The built-in picture of the cursor and the message icons.
constexpr int kAccessoryPicture = 50;
// The music slot of the stage.
constexpr int kStageBgmSlot = 6;

// The chara command table is filled once per process.
void RegisterCommandsOnce() {
  static const bool done = [] {
    RegisterAllCharaCommands();
    return true;
  }();
  (void)done;
}

// A line trace of a stage's play for whole-program tests. When the
// environment names a file (MORVANE_STAGE_TRACE), every frame of the stage
// scene writes its number, state and state hash with where the hero, the
// characters, the items, the shots and the message icons are, and every sound and music request
// of the stage is noted as it is made. Off (and free) otherwise.
class StageTrace {
 public:
  static StageTrace& Get() {
    static StageTrace t;
    return t;
  }
  void Printf(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    if (!m_file) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(m_file, fmt, ap);
    va_end(ap);
  }
  void Frame(const StageScene& s) {
    if (!m_file) return;
    Printf("frame %d state %d hash %016llx end %d\n", s.m_nFrameCount, s.m_nState,
           static_cast<unsigned long long>(s.StateHash()), s.m_nEndFlag);
    if (!s.m_vecHero.empty()) {
      const Hero& h = *s.m_vecHero.front();
      Printf("hero %.3f %.3f dir %d shown %d hp %d screen %d %d\n", h.m_dX, h.m_dY, h.m_nDir, h.m_nShownFrame,
             h.m_nHp, h.m_rcScreen[0], h.m_rcScreen[1]);
    }
    for (const PlacedChara& c : s.m_Charas) {
      if (c.m_bRemoved) continue;
      Printf("chara %d %.3f %.3f dir %d shown %d runs %d hp %d screen %d %d graphic %d %d\n", c.m_nId, c.m_dX, c.m_dY,
             c.m_nDir, c.m_nShownFrame, static_cast<int>(c.m_lstAnimRuns.size()), c.m_nHp, c.m_rcScreen[0],
             c.m_rcScreen[1], c.m_nGraphic, static_cast<int>(c.m_Def.m_sGraphicRow));
    }
    for (const ItemObject& i : s.m_Items) {
      if (i.m_bRemoved) continue;
      Printf("item %d %.3f %.3f screen %d %d\n", i.m_nId, i.m_dX, i.m_dY, i.m_rcScreen[0], i.m_rcScreen[1]);
    }
    for (const ShotObject& o : s.m_Shots) {
      if (o.m_bRemoved) continue;
      Printf("shot %d %.3f %.3f\n", o.m_nId, o.m_dX, o.m_dY);
    }
    Printf("shots %d\n", s.m_nShotCounter);
    // Where the pictures and message windows keep their surfaces (DirectDraw
    // puts them in system memory when video memory runs low), and what the
    // display's video memory has left (megabytes, free and total).
    for (const auto& m : s.m_Messages) {
      const auto* mo = dynamic_cast<const MessageObject*>(m.get());
      const DDSURFACEDATA* sd = mo ? mo->m_pSurface : nullptr;
      Printf("message %d %d %d memory %s\n", m->m_nKind, mo ? mo->X() : 0, mo ? mo->Y() : 0, MemoryOf(sd));
    }
    if (const StageOverlays* ov = StageOverlays::Of(s)) {
      for (std::size_t i = 0; i < ov->m_Pictures.size(); ++i) {
        const DDSURFACEDATA* sd = i < ov->m_PictureSurfaces.size() ? ov->m_PictureSurfaces[i].get() : nullptr;
        Printf("picture %d memory %s\n", ov->m_Pictures[i].m_nNumber, MemoryOf(sd));
      }
    }
    // The background layers' pictures (built-in pictures 56 to 63).
    const StageEnv& env = s.Env();
    for (int i = 0; i < 8 && env.builtins && 56 + i < env.builtinCount; ++i) {
      const DDSURFACEDATA* sd = &env.builtins[56 + i];
      if (sd->lpDD || sd->lpDT)
        Printf("background %d %dx%d memory %s\n", i, sd->nWidth, sd->nHeight, MemoryOf(sd));
    }
    int freeMB = 0, totalMB = 0;
    GetVideoMemory(&freeMB, &totalMB);
    Printf("video-memory %d %d\n", freeMB, totalMB);
    std::lock_guard<std::mutex> lock(m_mutex);
    std::fflush(m_file);
  }
  static const char* MemoryOf(const DDSURFACEDATA* sd) {
    if (!sd || !(sd->lpDD || sd->lpDT)) return "-";
    return sd->nDDMemory ? "system" : "video";
  }
  // A frame of a wait loop (a message, a game wait, a notice): what it waits
  // for and the choice the cursor is on.
  void WaitFrame(const StageScene& s) {
    if (!m_file) return;
    const DisplayRequest& d = s.m_Display;
    Printf("wait kind %d choices %d chosen %d messages %d\n", d.kind, d.choiceCount, d.chosen,
           static_cast<int>(s.m_Messages.size()));
    for (const auto& m : s.m_Messages) {
      const auto* mo = dynamic_cast<const MessageObject*>(m.get());
      Printf("wait-message %d %d %d\n", m->m_nKind, mo ? mo->X() : 0, mo ? mo->Y() : 0);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    std::fflush(m_file);
  }

 private:
  StageTrace() {
    if (const char* path = std::getenv("MORVANE_STAGE_TRACE"); path && *path) m_file = std::fopen(path, "w");
  }
  ~StageTrace() {
    if (m_file) std::fclose(m_file);
  }
  std::FILE* m_file = nullptr;
  std::mutex m_mutex;
};

}  // namespace

// ---- host

void ShellStageHost::WaitFrame() {
  m_bNestedFrame = true;
  m_bNestedPoll = true;
  // A wait inside the scene's step runs at the rate the scene has set by
  // now: the set-up sets the stage's rate before the flows of the start run.
  if (m_owner.Values().fps > 0) g_SceneManager.m_nFps = m_owner.Values().fps;
  g_SceneManager.WaitFrame();
}

int ShellStageHost::RestoreSurfaces() { return g_SceneManager.RestoreSurfaces(); }

void ShellStageHost::UpdateInput(std::int32_t& dirWord, std::int32_t& buttonWord) {
  // The scene manager polls the devices once per frame before the scene's
  // step; only a frame a wait loop runs itself polls them here, once (a
  // wait ended by its key leaves no poll behind for the frames after it).
  if (m_bNestedPoll) {
    m_bNestedPoll = false;
    g_SceneManager.UpdateInput(g_InputDevices);
  } else {
    // The scene's own step: a wait that ended by its key or its countdown
    // left its last frame unshown, and that frame stays uncounted (the frame
    // the wait began in goes on and is shown).
    m_bNestedFrame = false;
  }
  dirWord = 0;
  buttonWord = 0;
  if (g_InputDevices.Count() > 0) {
    const InputDevice& d = g_InputDevices.At(0);
    dirWord = static_cast<std::uint16_t>(d.m_wDirection);
    buttonWord = static_cast<std::uint16_t>(d.m_wButton);
  }
}

void ShellStageHost::CommitInput(std::int32_t dirWord, std::int32_t buttonWord) {
  if (g_InputDevices.Count() == 0) return;
  InputDevice& d = g_InputDevices.At(0);
  d.m_wDirection = static_cast<std::int16_t>(dirWord);
  d.m_wButton = static_cast<std::int16_t>(buttonWord);
  d.UpdateKeyHistories();
}

void ShellStageHost::Present() {
  g_SceneManager.Present();
  if (m_bNestedFrame) EndNestedFrame();
}

void ShellStageHost::EndNestedFrame() {
  // A frame of a wait loop counts like a frame of the scene manager, so the
  // scripted keys and the frame limit of a headless run go on during waits.
  m_bNestedFrame = false;
  ++m_nNestedFrames;
  StageTrace::Get().WaitFrame(m_owner.Scene());
  g_SceneManager.CountFrame();
  RunDeviceLossHook();
  // A scripted run ends on time inside a wait too: the wait runs no frame
  // after this one (LastFrameRun), and the close ends it.
  if (FrameLimitReached() && !m_bLimitClosePosted) {
    m_bLimitClosePosted = true;
    g_MainWindow.m_bCloseWithoutAsking = 1;
    PostMainWindowMessage(platform::WM_CLOSE);
  }
}

int ShellStageHost::KeyDown(int vk) { return platform::IsKeyDown(vk) ? 1 : 0; }

int ShellStageHost::AppActive() { return g_bAppActive.load() != 0 ? 1 : 0; }

int ShellStageHost::LastFrameRun() { return FrameLimitReached() ? 1 : 0; }

void ShellStageHost::PostClose() { PostMainWindowMessage(platform::WM_CLOSE); }

void ShellStageHost::RequestBgm(int n, int loop) {
  StageTrace::Get().Printf("bgm %d %d\n", n, loop);
  // The number travels with the request: the window plays music n of the
  // project's list in the stage slot (0 stops), looped as asked.
  SetStageBgmLoop(loop);
  SendMainWindowMessage(UM_PLAY_BGM, kStageBgmSlot, n);
}

void ShellStageHost::ForgetSceneBgm() {
  SceneManager& sm = g_SceneManager;
  sm.m_nLastBgm = 0;
  sm.m_bLastBgmLoop = 0;
}

void ShellStageHost::ResetInputDevices() {
  for (int i = 0; i < g_InputDevices.Count(); ++i) g_InputDevices.At(i).Reset();
}

void ShellStageHost::BeginWaitInput() {
  // Waits can nest (a wait started from within one): one backup each.
  m_WaitInputBackups.emplace_back();
  if (g_InputDevices.Count() == 0) return;
  InputDevice& d = g_InputDevices.At(0);
  d.SaveState(m_WaitInputBackups.back());
  d.ClearKeyHistories();
}

void ShellStageHost::EndWaitInput() {
  if (m_WaitInputBackups.empty()) return;
  if (g_InputDevices.Count() > 0) g_InputDevices.At(0).RestoreState(m_WaitInputBackups.back());
  m_WaitInputBackups.pop_back();
}

int ShellStageHost::ReplaySaveKeys() {
  // F1 saves the current play, F2 the previous one, as the project and the
  // stage allow; a refused key buzzes.
  ReplayKeysContext c;
  c.playback = m_owner.Values().gameMode == 4 ? 1 : 0;
  c.projectRecording = g_SystemData.m_bReplayOn;
  c.projectKeySave = g_SystemData.m_bReplayKeySave;
  c.stageAllowsReplay = WorkingStage().m_nReplayOn;
  c.replayOnForced = g_SystemSettings.replayOn.present && g_SystemSettings.replayOn.value == 2 ? 1 : 0;
  c.f1Held = platform::IsKeyDown(kVkF1) ? 1 : 0;
  c.f2Held = platform::IsKeyDown(kVkF2) ? 1 : 0;
  const ReplayKeysResult r = LiveReplays().SaveKeys(c);
  if (r.action == ReplayKeysResult::Refused) ::PlaySystemSe(3);
  if (r.action != ReplayKeysResult::Save) return 0;
  g_nReqSaveReplayKind.store(r.kind, std::memory_order_relaxed);
  ::PlaySystemSe(1);
  if (g_SystemData.m_bUseFileDialogs) {
    // The name is chosen in the file dialog, served by the window thread's idle turn.
    RequestAndWait(g_bReqSaveReplay);
  } else {
    // The replay-save question, sent to the main window.
    g_bReplayDialogDone.store(0, std::memory_order_relaxed);
    SendMainWindowMessage(UM_REPLAY_SAVE_DIALOG, r.kind, 0);
    while (g_bReplayDialogDone.load(std::memory_order_acquire) != 1 && !ThreadStopRequested()) platform::SleepMs(1);
  }
  // A message wait skips the rest of its frame after a save, showing
  // nothing: the frame still counts, so that the keys of a scripted run
  // move on (a held key would otherwise ask again and again).
  if (m_bNestedFrame && !m_WaitInputBackups.empty()) EndNestedFrame();
  return 1;
}

int ShellStageHost::RequestNameEntry(std::string& name) { return EditStageRankingName(name); }

int ShellStageHost::FadeStep(int in) {
  if (!bDDInit) return 1;
  const double step = g_SceneManager.m_nFadeSpeed;
  const BOOL done = in ? DDFadeIn(DisplayPalette, 0, 255, 0, 0, 0, step, BasePalette, 0)
                       : DDFadeOut(DisplayPalette, 0, 255, 0, 0, 0, step, BasePalette, 0);
  return done ? 1 : 0;
}

void ShellStageHost::AnimatePalette() {
  if (bDDInit) ::AnimatePalette();
}

int ShellStageHost::StartStageFile(const std::string& path) {
  // Free play and the start stage begin again from a fresh progress record.
  if (!::StartStageFile(path, 0, LiveProgress(), g_SystemData, g_bStartStage.load() != 0))
    return StageLoadStopped() ? -1 : 0;
  SetLoadedStageValid(true);
  m_owner.StageLoaded();
  return 1;
}

int ShellStageHost::LoadStageFile(const std::string& path) {
  if (::LoadStageFile(path.c_str(), 0, &LoadedStage(), &HeroDefinition()) != 1) return StageLoadStopped() ? -1 : 0;
  SetLoadedStageValid(true);
  m_owner.StageLoaded();
  return 1;
}

int ShellStageHost::LoadStagePictures(int restart) {
  // The background layers (56..63) are set by the stage itself.
  // Without a picture table (a drawing session of tests) the pictures are the caller's.
  if (restart || !bDDInit || DDBuiltinTableCount() <= 71) return 1;
  std::vector<int> list;
  for (int i = 2; i <= 44; ++i) list.push_back(i);
  for (int i : {46, 47, 48, 50, 52}) list.push_back(i);
  for (int i = 64; i <= 71; ++i) list.push_back(i);
  return LoadBuiltinPictures(g_BuiltinSurfaces.data(), list.data(), static_cast<int>(list.size())) ? 1 : 0;
}

int ShellStageHost::FindStageFile(const std::string& name, std::string& out) {
  std::string latest = FindLatestStageFile(name);
  if (latest.empty()) return 0;
  out = latest;
  return 1;
}

int ShellStageHost::LoadReplay(const std::string& path) {
  if (!LoadLiveReplay(path)) return 0;
  m_owner.StageLoaded();
  return 1;
}

void ShellStageHost::AutoSaveReplay() {
  const SceneValues& v = m_owner.Values();
  const ProgressData& p = LiveProgress();
  AutoSaveContext a;
  a.playback = v.gameMode == 4 ? 1 : 0;
  a.projectRecording = g_SystemData.m_bReplayOn;
  a.startStageDirect = v.stageTest && !v.editorTest ? 1 : 0;
  a.testPlay = v.editorTest;
  a.stageAllowsReplay = WorkingStage().m_nReplayOn;
  a.replayOnForced = g_SystemSettings.replayOn.present && g_SystemSettings.replayOn.value == 2 ? 1 : 0;
  a.userAutoSave = g_UserOptions.m_nReplayAutoSave;
  a.stagePath = g_strStageFile;
  a.name.nameStyle = g_SystemData.m_nReplayNameStyle;
  a.name.stageTitle = WorkingStage().m_strName;
  a.name.varOn = p.m_nVarOn;
  a.name.varVariable = p.m_nVarVariable;
  a.name.varValue = p.m_nVarValue;
  StageRecordReplayPart stage(WorkingStage(), LoadedStage());
  LiveReplays().AutoSave(a, stage);
}

void ShellStageHost::SaveProgressSlot(int slot) {
  if (slot >= 0) ::SaveProgressSlot(LiveProgress(), slot, GetSaveSlotList());
}

void ShellStageHost::SaveChallengeProgress() { ::SaveChallengeProgress(LiveProgress()); }

void ShellStageHost::ResultPanelDrawn(const std::array<std::int32_t, 5>& values) {
  StageTrace::Get().Printf("result-panel %d %d %d %d %d\n", values[0], values[1], values[2], values[3], values[4]);
}

// ---- sound

void ShellStageAudio::PlaySystemSe(int n) {
  StageTrace::Get().Printf("system-se %d\n", n);
  ::PlaySystemSe(n);
}
void ShellStageAudio::PlayUserSe(int n) {
  StageTrace::Get().Printf("se %d\n", n);
  ::PlayUserSe(static_cast<std::int16_t>(n));
}
void ShellStageAudio::PlayCursorSe(int directions, int axes) {
  // Sound 0, the front end's menu cursor sound, on this thread.
  if ((axes & 1) && (directions & 3)) StageTrace::Get().Printf("system-se 0\n");
  if ((axes & 2) && (directions & 12)) StageTrace::Get().Printf("system-se 0\n");
  const std::uint32_t keys = static_cast<std::uint32_t>(directions);
  ::PlayCursorSe(&keys, axes, 0);
}

// ---- key input

ShellKeyInput::ShellKeyInput() {
  m_devices.reserve(static_cast<std::size_t>(g_InputDevices.Count()));
  for (int i = 0; i < g_InputDevices.Count(); ++i) m_devices.emplace_back(g_InputDevices.At(i));
}

const KeyHistories* ShellKeyInput::Device(int slot) const {
  if (slot < 0 || slot >= static_cast<int>(m_devices.size())) return nullptr;
  return &m_devices[static_cast<std::size_t>(slot)];
}

// ---- the scene object

StageSceneObject::StageSceneObject() : m_host(*this), m_engine(m_scene), m_commands(m_scene) {
  RegisterCommandsOnce();
  // The stage plays the working record that the stage start read.
  m_scene.Attach(&WorkingStage(), &g_SystemData);
  m_scene.SetAudio(&m_audio);

  StageEnv env;
  env.host = &m_host;
  env.scene = &m_values;
  env.progress = &LiveProgress();
  env.replays = &LiveReplays();
  env.ranking = &LiveRanking();
  env.replayList = &LiveReplayList();
  env.options = &g_UserOptions;
  env.replaySelect = &g_ReplaySelectData;
  env.builtins = g_BuiltinSurfaces.data();
  env.builtinCount = static_cast<int>(g_BuiltinSurfaces.size());
  // Font 1 (16-pixel cells) is the main font, font 0 the small one.
  env.mainFont = &g_Fonts[1];
  env.smallFont = &g_Fonts[0];
  // With the DirectDraw back-end, stretched blits read the first surface set.
  env.videoStretch = g_SystemSettings.videoStretch;
  // The waits run their frames on the game thread: a close stops the game
  // thread, which ends the wait loop at its next frame.
  m_scene.SetEnv(env);
  // A new stage scene has no current stage music: its first set-up asks
  // for the stage's music whatever the keep-music setting says.
  m_scene.Progress().m_nStageMusic = 0;

  m_engine.SetKeyInput(&m_keys);
  m_engine.SetCommonValues(&m_scene.Progress().m_vecCommon);
  m_engine.SetLives(&m_scene.Progress().m_nLives);

  // The stage-clear command keeps world-map positions inside the project's
  // map, and the project may ask for a save after every clear.
  m_commands.m_nMapWidth = g_WorldMapData.m_nWidth;
  m_commands.m_nMapHeight = g_WorldMapData.m_nHeight;
  m_commands.m_bSaveAfterClearSetting = g_SystemData.m_bClearHeroFlag;
  m_commands.m_pFont = &g_Fonts[1];
  m_commands.m_pAccessory = &g_BuiltinSurfaces[kAccessoryPicture];
  m_commands.m_bDD8 = nDDBpp == 8 ? 1 : 0;
  m_commands.m_pProgress = &m_scene.Progress();
  m_commands.m_RequestBgm = [this](int n, int flag) { m_scene.RequestStageBgm(n, flag); };
  m_commands.SetBlockingWait([this](StageView&) { return m_scene.RunMessageWait(); });
  // Restarts restore the stage from its as-loaded copy, once a read filled it.
  if (LoadedStageValid()) StageLoaded();
  // The object lives as long as the stage scene stays current (a restart or
  // the next stage of a chain keeps it): the scene before is where it came from.
  const int prev = g_SceneManager.m_nPrevScene;
  m_nOrigin = prev == SceneMapMenu ? SceneWorldMap : (prev == SceneStage ? SceneTitle : prev);
  PullValues();
}

StageSceneObject::~StageSceneObject() {
  // Message windows keep their surfaces on the command environment's list,
  // and the objects' flow states were made by the flow engine: both go
  // while the environment and the engine still exist.
  m_scene.m_Messages.clear();
  m_scene.ClearObjects();
}

void StageSceneObject::StageLoaded() { m_scene.SetLoadedStage(&LoadedStage(), &HeroDefinition()); }

void StageSceneObject::PullValues() {
  const SceneManager& sm = g_SceneManager;
  SceneValues& v = m_values;
  v.gameMode = sm.m_nPlayMode;
  v.playKind = sm.m_nPlayKind;
  v.resultDisplay = sm.m_bRankingOn;
  if (sm.m_nFps > 0) v.fps = sm.m_nFps;
  v.nextScene = sm.m_nNextScene;
  v.prevScene = sm.m_nPrevScene;
  v.currentScene = sm.m_nScene.load();
  v.editorTest = g_bTestPlay.load();
  v.stageTest = g_bStartStage.load();
  v.directLaunch = g_bFreeStageOnly.load() ? 1 : 0;
  v.english = g_SystemSettings.english;
  v.startStagePath = LiveStartStagePath();
  v.originScene = m_nOrigin;
  m_commands.m_nPlayType = sm.m_nPlayKind;
  // The stage-clear command's "next stage" counts in the chain's stage numbers.
  m_commands.m_nCurrentStage = m_scene.Progress().m_nArea;
}

void StageSceneObject::PushValues() {
  SceneManager& sm = g_SceneManager;
  const SceneValues& v = m_values;
  sm.m_nFps = v.fps;
  sm.m_nNextScene = v.nextScene;
  sm.m_nPrevScene = v.prevScene;
  sm.m_nPlayMode = v.gameMode;
  sm.m_nPlayKind = v.playKind;
  // The stage may change it (the next replay of the list); it outlives this object.
  LiveStartStagePath() = v.startStagePath;
  if (v.currentScene != sm.m_nScene.load()) sm.m_nScene = v.currentScene;
}

template <class F>
void StageSceneObject::Run(F&& f) {
  PullValues();
  f();
  PushValues();
  if (TraceOn()) TraceStep();
}

namespace {

// The hero's definition as a set-up left it: the members one stage may hand
// the next (a kept hero) and those it never hands on, beside its SP.
void TraceHeroDefinition(const Hero& h) {
  const CharaDef& d = h.m_Def;
  char line[512];
  std::snprintf(line, sizeof line,
                "hero-def graphic=%d,%d,%d anime=%d layer=%d hidden=%d appear=%d,%d,%d defeat=%d,%d icon=%d,%d "
                "facing-moves=%d move=%d invincible=%d,%d block=%d scale=%d scroll=%d sight=%d,%d sp=%d msp=%d "
                "boxa=%d power=%d impact=%d hit=%d defence=%d impd=%d stop=%d score=%d activation=%d,%d,%d,%d "
                "flows=%d",
                d.m_byGraphicKind, d.m_sGraphic, d.m_sGraphicRow, d.m_sAnimeSet, d.m_byDrawPriority, d.m_byTransparent,
                d.m_sAppearEffect, d.m_byAppearEffectOption, d.m_byAppearEffectMode, d.m_sDefeatEffect,
                d.m_byDefeatEffectMode, d.m_byIconShow, d.m_sIcon, d.m_byFacingMoves, d.m_byMoveType, d.m_byInvincible,
                d.m_byInvincibleColor, d.m_byBlockChara, d.m_byScale, d.m_byScrollSync, d.m_bySightShape,
                d.m_bySightSize, h.m_nSp, d.m_nMaxSp, d.m_byBoxAType, d.m_nPower, d.m_byImpact, d.m_sHitEffect,
                d.m_nDefence, d.m_byImpactResist, d.m_sSpeed, d.m_nScore, d.m_byActivationArea, d.m_byActivationMode,
                d.m_byActivationGroupOn, d.m_sActivationGroup, static_cast<int>(d.m_vecFlows.size()));
  TraceLine(line);
}

}  // namespace

void StageSceneObject::TraceStep() {
  StageScene& s = m_scene;
  // A frame of play that ended in a restart comes before the restart's set-up.
  if (s.m_nPlayFrameRuns != m_nTracedFrames) {
    m_nTracedFrames = s.m_nPlayFrameRuns;
    char line[160];
    std::snprintf(line, sizeof line, "play %d %016llx t=%u wall=%lld frame=%lld substeps=%d cap=%g", m_nTracedFrames,
                  static_cast<unsigned long long>(s.StateHash()), static_cast<unsigned>(platform::NowMs()),
                  TraceWallMs(), static_cast<long long>(g_SceneManager.m_nFramesRun.load()), s.m_nSubStepCount,
                  s.St().m_dSpeedLimitPerFrame);
    TraceLine(line);
  }
  // A set-up the window's close stopped (the program is ending).
  if (s.m_bSetupStopped && !m_bTracedSetupStop) {
    m_bTracedSetupStop = true;
    TraceLine("setup-stopped " + g_strStageFile);
  }
  if (s.m_nSetups != m_nTracedSetups) {
    m_nTracedSetups = s.m_nSetups;
    const ProgressData& p = s.Progress();
    const Hero* h = s.PlayingHero();
    char line[512];
    std::snprintf(line, sizeof line,
                  "setup %d frame=%lld file=%s area=%d stage=%d lives=%d fps=%d music=%d hp=%d mhp=%d seed=%u chips=%d "
                  "hero=%.1f,%.1f,%d",
                  m_nTracedSetups, static_cast<long long>(g_SceneManager.m_nFramesRun.load()),
                  g_strStageFile.c_str(), p.m_nArea, p.m_nStageNo, p.m_nLives, m_values.fps, p.m_nStageMusic,
                  h ? h->m_nHp : 0, h ? h->m_Def.m_nMaxHp : 0, static_cast<unsigned>(s.m_nStartTime), s.m_nChipBase,
                  h ? h->m_dX : 0.0, h ? h->m_dY : 0.0, h ? h->m_nDir : 0);
    TraceLine(line);
    if (h) TraceHeroDefinition(*h);
  }
}

void StageSceneObject::Step() {
  Run([this] { m_scene.Step(); });
  StageTrace::Get().Frame(m_scene);
}
void StageSceneObject::Init() {
  Run([this] { m_scene.Init(); });
}
void StageSceneObject::FadeIn() {
  Run([this] { m_scene.FadeIn(); });
}
void StageSceneObject::FadeOut() {
  Run([this] { m_scene.FadeOut(); });
}

std::unique_ptr<SceneBase> CreateStageSceneObject() { return std::make_unique<StageSceneObject>(); }
