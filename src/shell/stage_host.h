// The stage as scene 6 of the scene manager: a scene object that owns the
// stage scene, the shell's side of the stage's host (frame primitives,
// keys, close, music, dialogs and files), the flow engine of the stage with
// its key input, and the command environment of its flows.
#pragma once
#include <memory>
#include <vector>

#include "core/scene_base.h"
#include "flow/cmd_env.h"
#include "flow/key_match.h"
#include "flow/stage_flow_hooks.h"
#include "input/input_device.h"
#include "stage/flow_hooks.h"
#include "stage/stage_env.h"
#include "stage/stage_scene.h"

class StageSceneObject;

// The stage's state while it plays (after the start captions, before the end).
inline constexpr int kStagePlayState = 2;

// What the stage asks of the program, served by the shell.
class ShellStageHost : public StageHost {
 public:
  explicit ShellStageHost(StageSceneObject& owner) : m_owner(owner) {}

  void WaitFrame() override;
  int RestoreSurfaces() override;
  void UpdateInput(std::int32_t& dirWord, std::int32_t& buttonWord) override;
  void Present() override;
  void CommitInput(std::int32_t dirWord, std::int32_t buttonWord) override;
  int KeyDown(int vk) override;
  int AppActive() override;
  int LastFrameRun() override;
  void PostClose() override;
  void RequestBgm(int n, int loop) override;
  void ForgetSceneBgm() override;
  void ResetInputDevices() override;
  void BeginWaitInput() override;
  void EndWaitInput() override;
  int ReplaySaveKeys() override;
  int RequestNameEntry(std::string& name) override;
  void AnimatePalette() override;
  int FadeStep(int in) override;
  int StartStageFile(const std::string& path) override;
  int LoadStageFile(const std::string& path) override;
  int LoadStagePictures(int restart) override;
  int FindStageFile(const std::string& name, std::string& out) override;
  int LoadReplay(const std::string& path) override;
  void AutoSaveReplay() override;
  void SaveProgressSlot(int slot) override;
  void SaveChallengeProgress() override;
  void ResultPanelDrawn(const std::array<std::int32_t, 5>& values) override;

  // Frames the nested wait loops ran through this host (tests, reports).
  int m_nNestedFrames = 0;

 private:
  StageSceneObject& m_owner;
  // Counts a frame of a wait loop as a frame of the run (the scripted keys,
  // the frame limit and the trace go on with it).
  void EndNestedFrame();

  bool m_bLimitClosePosted = false;
  // A wait loop began a frame of its own, not counted yet.
  bool m_bNestedFrame = false;
  // That frame has not read the devices yet.
  bool m_bNestedPoll = false;
  // Input device 0 as it was before each open message wait, innermost last.
  std::vector<InputDevice> m_WaitInputBackups;
};

// The stage's sound requests go to the main window's sound service.
class ShellStageAudio : public StageAudio {
 public:
  void PlaySystemSe(int n) override;
  void PlayUserSe(int n) override;
  void PlayCursorSe(int directions, int axes) override;
};

// The run histories of the global input devices for the flows' key conditions.
class ShellKeyInput : public KeyInputSource {
 public:
  ShellKeyInput();
  const KeyHistories* Device(int slot) const override;

 private:
  std::vector<DeviceKeyHistories<InputDevice>> m_devices;
};

class StageSceneObject : public SceneBase {
 public:
  StageSceneObject();
  ~StageSceneObject() override;
  StageSceneObject(const StageSceneObject&) = delete;
  StageSceneObject& operator=(const StageSceneObject&) = delete;

  void Step() override;
  void Init() override;
  void FadeIn() override;
  void FadeOut() override;

  StageScene& Scene() { return m_scene; }
  SceneValues& Values() { return m_values; }
  // The stage's state number (kStagePlayState while it plays).
  int State() const { return m_scene.m_nState; }

  // A stage file was read into the working and as-loaded records: restarts
  // restore from the as-loaded copy from now on.
  void StageLoaded();

 private:
  // The scene manager's values into the stage's, and the stage's back.
  void PullValues();
  void PushValues();
  // Trace lines of the set-ups and frames of play the step ran.
  void TraceStep();
  template <class F>
  void Run(F&& f);

  // Declaration order is destruction order reversed: the command
  // environment and the flow engine detach from the scene before it goes.
  StageScene m_scene;
  SceneValues m_values;
  ShellStageHost m_host;
  ShellStageAudio m_audio;
  ShellKeyInput m_keys;
  StageFlowEngine m_engine;
  CommandEnv m_commands;
  // The scene the stage was started from (a refused attempt goes back there).
  int m_nOrigin = 0;
  int m_nTracedSetups = 0;
  int m_nTracedFrames = 0;
  bool m_bTracedSetupStop = false;
};

// The scene object of id 6 for the scene factory.
std::unique_ptr<SceneBase> CreateStageSceneObject();
