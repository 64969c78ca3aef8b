// The scene manager: owns the eight scene objects and runs one frame of the
// game at a time on the game thread (pacing, lost surfaces, input, the
// current scene's step, the frame-rate meter, presentation). The nested
// frame loops of the stage's wait threads reuse its four frame primitives.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "core/checked.h"
#include "core/scene_base.h"
#include "input/input_device.h"
#include "platform/messages.h"

// The frame-rate display's ring of 16 frame work times.
class FrameTimeRing {
 public:
  // Stores one work time; every 16th call makes the average the mean of the ring.
  void Add(std::uint32_t workMs);
  std::uint32_t Average() const { return m_average; }

 private:
  std::array<std::uint32_t, 16> m_times{};
  int m_pos = 0;
  std::uint32_t m_average = 0;
};

class SceneManager {
 public:
  SceneManager();
  ~SceneManager();

  // One frame; 0 asks the game thread to end.
  int Step();
  // Makes the object of id exist and deletes every other one.
  void SetScene(int id);
  void DeleteScenes();
  SceneBase* Scene(int id) const;

  void WaitFrame();
  int RestoreSurfaces();
  void UpdateInput(CheckedArray<InputDevice>& devices);
  void Present();
  // One frame more was run (the frame step's or a wait loop's).
  void CountFrame();
  // Asks the UI thread to play scene music (repeated looping music is kept).
  void RequestBgm(int number, int loop, int slot, int force);

  void SetFactory(SceneFactory factory);

  std::atomic<std::int32_t> m_nScene{0};  // read by the UI thread's close path
  std::int32_t m_nNextScene = 0;
  std::int32_t m_nPrevScene = 0;
  std::int32_t m_nPlayMode = 0;
  std::int32_t m_nPlayKind = 0;
  std::int32_t m_nChallengeA = 0, m_nChallengeB = 0;
  std::int32_t m_bRankingOn = 0;
  std::int32_t m_nFps = 0;
  std::int32_t m_nFadeSpeed = 0;
  std::int32_t m_nLastBgm = 0;
  std::int32_t m_bLastBgmLoop = 0;
  std::int32_t m_nMeasuredFps = 0;
  // Frames stepped since start-up.
  std::atomic<std::int64_t> m_nFramesRun{0};

 private:
  // Slots in the order title, world map, map menu, challenge select, free
  // select, replay select, options, stage play.
  static int SlotOf(int id);
  // The current scene is the stage in its play state.
  bool StageInPlay() const;
  // A stage runs faster than the display's 60 frames.
  bool FastStage() const;
  // DirectDraw presents its frame on the display's next refresh: in a
  // window, and full screen when it flips (start-up did not choose copying).
  // A fast stage is not held to the display.
  bool WaitsForDisplay() const;
  std::array<std::unique_ptr<SceneBase>, SceneCount> m_pScenes;
  SceneFactory m_factory;
  bool m_bJoystickScanned = false;
  JoystickScan m_JoystickScan;
  FrameTimeRing m_ring;
};

extern SceneManager g_SceneManager;

// Copies the loading picture over the back buffer and presents once.
void ShowLoadingPicture();

// Scripted key states, the headless stand-in for a keyboard: from a frame
// on, the listed keys are held until the next line.
class KeyScript {
 public:
  // Lines "FRAME [KEY ...]"; '#' starts a comment. False, with the reason
  // in *why, when the file cannot be read or a line is malformed.
  bool Load(const std::filesystem::path& path, std::string* why);
  bool Parse(const std::string& text, std::string* why = nullptr);
  // Sets the key table for the frame and sends the main window WM_KEYDOWN
  // (a button's click message) for each key that goes down; true when it
  // sent any (the caller then waits for the window's turn, below).
  bool Apply(std::int64_t frame);

 private:
  struct StepAt {
    std::int64_t frame;
    std::array<bool, 256> down;
  };
  std::vector<StepAt> m_steps;
  std::array<bool, 256> m_current{};
  std::size_t m_next = 0;
};

// The key script of the run (none unless given).
void SetKeyScript(std::unique_ptr<KeyScript> script);

// The window's turn after a scripted key: the game thread posts this
// message behind whatever the key made the window post (Escape's WM_CLOSE)
// and waits until the window has served it, so that what the key asks for
// (the close and its question) lands on the same frame in every run, paced
// or not. wParam is the mark the window hands back to KeyScriptServed.
inline constexpr std::uint32_t UM_KEYS_SERVED = platform::WM_USER + 10;
void KeyScriptServed(std::intptr_t mark);
