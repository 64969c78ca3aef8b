// Our own open and save file dialogs: a list of the files of one folder of
// the working folder that match a pattern, a name box, OK and Cancel. The
// program's working folder never changes. Chosen paths are Shift-JIS and
// relative to the working folder ("user_data\rcdx\a.rcdx_992").
#pragma once
#include <string>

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

// 1 with the chosen path in out; 0 when cancelled (out unchanged).
int RunFileDialog(const FileDialogOptions& opts, std::string& out);

}  // namespace ui
