// The replay-save question, the stage and replay file choice, and the
// main window's handlers of the game side's dialog requests.
#pragma once
#include <functional>
#include <string>

#include "progress/replay.h"
#include "ui/dialog.h"

// The question whether to save the current (kind 0) or previous (kind 1)
// play, with two ready-made names: as a cleared play or not.
class ReplaySaveDialog : public ui::Dialog {
 public:
  ReplaySaveDialog(int kind, int english, std::string clearedPath, std::string notClearedPath, std::string* result);

 protected:
  void OnInitDialog() override;
  void OnCommand(int id) override;

 private:
  int m_kind, m_english;
  std::string m_cleared, m_notCleared;
  std::string* m_result;
};

ui::DialogTemplate ReplaySaveTemplate();

// Runs the question; IDOK with the chosen path in result, else 0 (result unchanged).
int RunReplaySaveDialog(int kind, const std::string& stagePath, const ReplayNameInput& name, std::string& result);

// The file choice of the requests, a dialog that never shows itself: its
// initialisation runs the open or save file dialog and ends it at once.
// Being a game dialog, it holds the keyboard hook meanwhile, which keeps
// Escape from the file dialog and the boxes over it.
class FileSelectDialog : public ui::Dialog {
 public:
  // Mode 0 a stage file, 1 a replay file, 2 the name to save a replay under;
  // result is the path buffer (the proposal in mode 2).
  FileSelectDialog(int mode, std::string* result);

 protected:
  void OnInitDialog() override;

 private:
  int m_mode;
  std::string* m_result;
};

ui::DialogTemplate FileSelectTemplate();

// Runs it: mode 0 a stage file ("data\levx\", "*.levx_*"), 1 a replay file
// ("user_data\rcdx\", "*.rcdx_*"), 2 the name to save a replay under
// (result holds the proposal; a name without extension gets ".rcdx_992").
// IDOK with the path in result, else 0 (result then holds what the path
// buffer held: empty in modes 0 and 1, the proposal in mode 2).
int RunFileSelectDialog(int mode, std::string& result);

// What the requests need of the game side (the lead's wiring).
struct DialogRequestServices {
  // UM_OPEN_STAGE confirmed: start the stage file; false ends the program.
  std::function<bool(const std::string& path)> startStage;
  // UM_OPEN_REPLAY confirmed: load the replay file; false ends the program.
  std::function<bool(const std::string& path)> loadReplay;
  // Writes the replay of kind 0 (current) or 1 (previous) to path; false on failure.
  std::function<bool(int kind, const std::string& path)> saveReplay;
  // The cleared flag of the replay record of the kind.
  std::function<int(int kind)> replayCleared;
  // What names replay files besides the stage path (g_strStageFile).
  std::function<ReplayNameInput()> nameInput;
  // The name the ranking name entry edits (null: no binding).
  std::function<std::string*()> rankingNameTarget;
};

// Installs the handlers of UM_RANKING_NAME, UM_OPEN_STAGE, UM_OPEN_REPLAY,
// UM_SAVE_REPLAY and UM_REPLAY_SAVE_DIALOG on the main window.
void InstallDialogRequestHandlers(const DialogRequestServices& services);

// Saves a replay chosen in a dialog: a failure (a read-only file, a
// read-only folder, a full disk) shows an error box and play goes on.
bool SaveChosenReplay(const DialogRequestServices& services, int kind, const std::string& path);
