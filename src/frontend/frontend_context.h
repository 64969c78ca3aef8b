// What the front-end scenes need of the program around them. The shell
// fills one FrontendContext when it installs CreateFrontendScene as its
// scene factory; the scenes keep a pointer to it, so it must outlive them.
// Every member may be left empty: a missing callback does nothing (a
// missing file request counts as refused), a missing pointer is not used.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "core/checked.h"

class Font;
class InputDevice;
class ProgressData;
class RankingFile;
class ReplaySelectData;
class FreeStageData;
class SystemData;
struct DDSURFACEDATA;
class UserOptions;
class WorldMapData;

struct FrontendContext {
  // Input devices; the menus read device 0 (auto-repeat, held-button filter).
  CheckedArray<InputDevice>* inputs = nullptr;
  // The three global fonts: 0 small, 1 main, 2 large.
  std::array<Font*, 3> fonts{};
  // The built-in picture table (surfaces and their count) the scenes load
  // their pictures into with LoadBuiltinPictures.
  DDSURFACEDATA* builtins = nullptr;
  int builtinCount = 0;
  // The project's system data (menus, texts, switches, scene music).
  SystemData* system = nullptr;
  // The live progress record of the play.
  ProgressData* progress = nullptr;
  // The user's options record (options scene); saved to "user_data\Option.dat".
  UserOptions* options = nullptr;

  // Scene-manager members the scenes read and write.
  std::int32_t* playMode = nullptr;   // the title choice
  std::int32_t* playKind = nullptr;   // 0 story, 1 challenge, 2 free, 3 replay
  std::int32_t* rankingOn = nullptr;  // ranking switch of the play kind
  std::int32_t* nextScene = nullptr;
  std::int32_t* prevScene = nullptr;
  std::int32_t* fadeSpeed = nullptr;  // palette fade step per frame
  // Makes a scene id current (the fade-out's last step).
  std::function<void(int id)> setScene;

  // Start-up state the title reads and clears: the start stage was played
  // with the free-stage-only switch on.
  std::atomic<std::int32_t>* freeStageOnly = nullptr;
  std::atomic<std::int32_t>* startStage = nullptr;

  // Scene music: number, loop flag, music slot, forced.
  std::function<void(int number, int loop, int slot, int force)> requestBgm;
  // Posts WM_CLOSE to the main window.
  std::function<void()> postClose;
  // The file requests of the window thread: the stage-file dialog (which
  // starts the chosen stage file) and the replay-file dialog. True when a
  // file was chosen and loaded.
  std::function<bool()> requestStageFile;
  std::function<bool()> requestReplayFile;
  // One step of the project's palette animation, after a screen is drawn.
  std::function<void()> animatePalette;

  // Options scene. An option whose change acts at once was changed in
  // `options` (kind 0: load colour table m_nColour; kind 3: give every sound
  // effect the volume of m_nSeVolume).
  std::function<void(int kind)> optionChanged;
  // The name-entry dialog for the ranking name; returns when it is closed.
  std::function<void()> editRankingName;
  // The music player: whether it is initialised, release it, create it
  // (seven slots from "bgm\Title.ogg" / "bgm\Title.mid", the MIDI device
  // of "System.ini"). lastBgm is the scene manager's last requested music,
  // cleared after either action so the next request plays.
  std::function<bool()> musicReady;
  std::function<void()> releaseMusic;
  std::function<void()> createMusic;
  std::int32_t* lastBgm = nullptr;

  // The loaded world map (world map scene).
  WorldMapData* worldMap = nullptr;
  // The walking animation counter of the world map's hero: one for every
  // visit of the map, so a visit goes on from where the last one left it.
  int worldMapHeroAnim = 0;
  // The ranking lists of the stage being shown or played (shared with the stage).
  RankingFile* ranking = nullptr;
  // The replay list's remembered choice and sort order, and free play's.
  ReplaySelectData* replaySelect = nullptr;
  FreeStageData* freeStage = nullptr;
  // "English" of "System.ini" (the ranking caption).
  int english = 0;
  // Scene-manager members kept for the challenge list: its row and first row.
  std::int32_t* challengeRow = nullptr;
  std::int32_t* challengeFirst = nullptr;

  // Reads a stage file into the working and as-loaded stage records (mode
  // 1: the newest numbered file of the name). True when it loaded; the
  // current stage file (stageFile) is then its path.
  std::function<bool(const std::string& path, int mode)> loadStage;
  // The path of the current stage file.
  std::function<std::string()> stageFile;
  // Starts a stage file outside the world map (free play): the live progress
  // is reset and the stage read. False when it could not be read.
  std::function<bool(const std::string& path)> startStageFile;
  // Whether the last loadStage or startStageFile was a read that the
  // window's close stopped: the program is closing, the file is not at
  // fault, so the scene ends its step without a word.
  std::function<bool()> loadStopped;
  // Reads a replay file into the current play's record, the stage records
  // and the live progress. False when it could not be read.
  std::function<bool(const std::string& path)> loadReplay;
  // The replay list was rebuilt (the stage plays the next one from it).
  std::function<void()> replayListChanged;
  // The file browser showing a file (replay select); headless it only records.
  std::function<void(const std::string& path)> showInFileBrowser;
  // Whether the program runs in a window (the file browser is offered only then).
  std::function<bool()> windowed;
  // An error box with this text (Shift-JIS).
  std::function<void(const std::string& text)> errorBox;
  // The background picture of the world map: the file of built-in picture 55.
  std::function<void(const std::string& file)> setMapBackground;
};
