// Our own open and save file dialogs: the folders and the matching files of
// one folder of the game folder, a name box, OK and Cancel. The dialog opens
// in its folder (a save's proposed name with a folder part opens in that
// folder); a folder entry, or a typed folder name, is entered and "..\" goes
// up again, never above the game folder; a link that leads out of the game
// folder is neither listed nor entered (every path goes through the one
// resolver). A typed name is taken from the folder shown, a folder part
// included; a double-clicked entry is taken as its name is. In the list,
// Up, Down, Page Up, Page Down, Home and End move the selection (its name
// goes to the name box) and the rows shown follow it; the wheel and the
// list's scroll bar (an arrow held down repeats) bring every entry into
// view. The program's working folder never changes. Chosen paths are
// Shift-JIS and relative to the working folder ("user_data\rcdx\a.rcdx_992").
//
// These stand for the system's own dialogs: they carry no keyboard hook, so
// shown from a game dialog (the hidden file-choice dialog) they keep no
// Escape; their Cancel button and a close of the window cancel them.
#pragma once
#include <string>
#include <vector>

namespace ui {

inline constexpr int kOpenFileDialogId = 1536;
inline constexpr int kSaveFileDialogId = 1537;
// Items of the file dialogs.
enum : int { kFileOk = 1, kFileCancel = 2, kFileFolderLabel = 1091, kFileNameLabel = 1090, kFileList = 1120, kFileName = 1152 };

struct FileDialogOptions {
  bool save = false;
  std::string title;        // Shift-JIS
  std::string folder;       // Shift-JIS, under the working folder, e.g. "data\levx\"
  std::string pattern;      // e.g. "*.levx_*"
  std::string filterText;   // e.g. "StageFile ( *.levx_* )"
  std::string defaultExt;   // without the dot; a saved name without extension gets it
  std::string initialName;  // save: the proposed path or name
};

// The dialog's layout (the items in dialog units), for a check that finds
// its parts on the screen.
struct DialogTemplate;
DialogTemplate FileDialogTemplate(const FileDialogOptions& opts);

// 1 with the chosen path in out; 0 when cancelled (out unchanged).
int RunFileDialog(const FileDialogOptions& opts, std::string& out);

// What the dialog lists for a folder of the game folder ("" for the game
// folder itself, else "a\b\"): "..\" below the game folder, the folders as
// "name\", then the files that match the pattern, each group in name order.
// *failed tells a folder that is there but could not be listed.
std::vector<std::string> FileDialogEntries(const std::string& folder, const std::string& pattern,
                                           bool* failed = nullptr);

}  // namespace ui
