// What the stage scene gets from the program around it: the scene manager's
// values, the frame primitives its wait loops run themselves, keys, the
// window's services (close, music, the name entry, replay saves, stage
// files), the progress and replay records of the front end, and the
// pictures and fonts of the graphics layer. The shell fills it in; tests
// use the headless defaults.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct DDSURFACEDATA;
class Font;
class ProgressData;
class ReplaySession;
class RankingFile;
class UserOptions;
class ReplaySelectData;

// Keys of the keyboard the scene reads directly (virtual-key codes).
inline constexpr int kVkSpace = 0x20;
inline constexpr int kVkF1 = 0x70;
inline constexpr int kVkF2 = 0x71;
inline constexpr int kVkF3 = 0x72;

// Buttons and directions of input device 0.
inline constexpr int kButton1 = 0x01;  // decide
inline constexpr int kButton2 = 0x02;  // cancel
inline constexpr int kButton4 = 0x08;  // next ranking list (V)
inline constexpr int kDirUp = 4;
inline constexpr int kDirDown = 8;

// The scene manager's values the stage reads and writes.
struct SceneValues {
  std::int32_t gameMode = 3;       // 0, 1 story, 2 challenge, 3 free or test, 4 replay playback
  std::int32_t playKind = 2;       // 0 story, 1 challenge, 2 free, 3 replay playback
  std::int32_t resultDisplay = 1;  // the result panel and the rankings are on
  std::int32_t fps = 60;
  std::int32_t nextScene = 6;
  std::int32_t prevScene = 0;
  std::int32_t currentScene = 6;
  std::int32_t english = 0;  // "English" of "System.ini" (the ranking caption)
  // Program-wide flags of the shell.
  std::int32_t editorTest = 0;    // the editor started the program for a test play
  std::int32_t stageTest = 0;     // a start stage file was given
  std::int32_t directLaunch = 0;  // a start stage, the project's direct launch, not the editor
  std::int32_t pendingStoryReturn = 0;
  std::int32_t pendingReplayChange = 0;  // the next set-up reads the start-stage path as a replay
  std::int32_t loadStageRequest = 0;     // story: the stage of the current number is to be read
  // The scene the stage was started from (0 title, 1 world map, 3 challenge
  // select, 4 free select, 5 replay select); a refused attempt goes back there.
  std::int32_t originScene = 0;
  std::string startStagePath;
};

// One file of the replay list.
struct ReplayListEntry {
  std::string path;
  std::string name;
};

// A message window on the scene's list (the flow engine's message objects
// and the extra-life notice derive from it).
class StageMessage {
 public:
  virtual ~StageMessage() = default;
  // Draws the window; 1 when it has finished and is to be destroyed.
  virtual int Draw(DDSURFACEDATA* dst, int frozen) = 0;
  std::int32_t m_nKind = 1;
};

class StageHost {
 public:
  virtual ~StageHost() = default;
  // The four steps of one frame that the wait loops run themselves.
  virtual void WaitFrame() {}
  virtual int RestoreSurfaces() { return 1; }
  // The direction and button words of input device 0 for this frame.
  virtual void UpdateInput(std::int32_t& dirWord, std::int32_t& buttonWord) {
    dirWord = 0;
    buttonWord = 0;
  }
  virtual void Present() {}
  // The keys the play frame goes on with (after the hero's clears, the
  // key-hold filter or a replay's frame) become device 0's words, and its
  // run histories advance by one frame: the flows' key conditions read them.
  virtual void CommitInput(std::int32_t dirWord, std::int32_t buttonWord) {}
  // Whether a keyboard key is down (any thread).
  virtual int KeyDown(int vk) { return 0; }
  virtual int AppActive() { return 1; }
  // A scripted run has run its last frame (its frame limit): a wait runs no
  // frame after it and only waits for the close, as the game thread does.
  virtual int LastFrameRun() { return 0; }
  // Posts WM_CLOSE to the main window.
  virtual void PostClose() {}
  // Stage music: number n of the project's list in the stage slot (0 stops),
  // looped when loop is set.
  virtual void RequestBgm(int n, int loop) {}
  // The scene music the scene manager remembers is forgotten (a scene after
  // the stage requests its music again).
  virtual void ForgetSceneBgm() {}
  // Every input device's direction starts afresh (InputDevice::Reset).
  virtual void ResetInputDevices() {}
  // A message wait keeps input device 0's state aside (its histories start
  // empty for the wait) and puts it back when the wait ends, so the keys
  // pressed during the wait do not show in the flows' key conditions after it.
  virtual void BeginWaitInput() {}
  virtual void EndWaitInput() {}
  // F1/F2 saves of the current or previous play; 1 when one ran.
  virtual int ReplaySaveKeys() { return 0; }
  // The name-entry dialog on the window thread; edits name (up to 3
  // characters). 0 when it was given up (the program is closing).
  virtual int RequestNameEntry(std::string& name) { return 1; }
  // One step of the palette fade (in: 1 fade-in, 0 fade-out); 1 when finished.
  virtual int FadeStep(int in) { return 1; }
  // One step of the animated colours, once per drawn picture of the stage:
  // the 8-bit palette's cycling entries, the fixed-function back-end's tints.
  virtual void AnimatePalette() {}
  // Starts the start stage again (free play, stage test); 0 when it failed,
  // -1 when the window's close stopped the read (the program is ending).
  virtual int StartStageFile(const std::string& path) { return 1; }
  // Reads a stage file into the as-loaded stage record; 0 when it failed,
  // -1 when the window's close stopped the read.
  virtual int LoadStageFile(const std::string& path) { return 1; }
  // (Re)creates the built-in pictures a stage draws with from the picture
  // table: all of them when the stage scene starts anew, only the
  // background layers when a stage restarts. 0 when one could not be made.
  virtual int LoadStagePictures(int restart) { return 1; }
  // Whether a stage file of this name exists; out the newest numbered one.
  virtual int FindStageFile(const std::string& name, std::string& out) { return 0; }
  // Reads a replay file (record, stage, progress) for the next set-up; 0 when
  // it failed (the report has its line).
  virtual int LoadReplay(const std::string& path) { return 1; }
  // The automatic replay save at the end of a play (once per play).
  virtual void AutoSaveReplay() {}
  // Saves the progress record to a story slot, and the challenge file.
  virtual void SaveProgressSlot(int slot) {}
  virtual void SaveChallengeProgress() {}
  // The result panel was drawn with these five values (score, time-left,
  // play-time, HP and SP totals), for scripted checks.
  virtual void ResultPanelDrawn(const std::array<std::int32_t, 5>& values) {}
};

// Everything the scene uses outside itself; pointers may be null in tests of
// one part (a missing record reads as its default).
struct StageEnv {
  StageHost* host = nullptr;
  SceneValues* scene = nullptr;
  ProgressData* progress = nullptr;
  ReplaySession* replays = nullptr;
  RankingFile* ranking = nullptr;
  UserOptions* options = nullptr;
  ReplaySelectData* replaySelect = nullptr;
  std::vector<ReplayListEntry>* replayList = nullptr;
  // The built-in pictures (the stage uses 2..71) and the global fonts (0 main, 1 small).
  DDSURFACEDATA* builtins = nullptr;
  int builtinCount = 0;
  Font* mainFont = nullptr;
  Font* smallFont = nullptr;
  // The DirectDraw back-end's "DD_VideoStretch" setting.
  int videoStretch = 0;
};
