/*
 * Implements the replay-save choice dialog, a wrapper around the file open and save dialog, and
 * the main-window handlers that run them for the game side. Each handler builds any file name it
 * needs with MakeReplayFileName from g_strStageFile, runs a modal dialog and returns 1 or 0 as its
 * message result. Saving goes through SaveChosenReplay, which calls the services' saveReplay and
 * reports a failure in an error box. A failed stage or replay load ends the program by setting
 * g_bQuit and posting a close.
 */
#include "shell/dialog_replay.h"

#include "core/paths.h"
#include "core/report.h"
#include "platform/messages.h"
#include "shell/dialog_host.h"
#include "shell/dialog_name_entry.h"
#include "shell/main_window.h"
#include "shell/system_ini.h"
#include "stagedata/stage_context.h"
#include "ui/file_dialog.h"

using ui::ItemKind;

namespace {

// Replaces only the first "%s" with name; e.g. "File name: %s" with "a.rcdx_992" gives "File name:
// a.rcdx_992". A format without "%s" comes back unchanged.
std::string Format(const char* format, const std::string& name) {
  std::string out = format;
  const std::size_t at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, name);
  return out;
}

}  // namespace

ui::DialogTemplate ReplaySaveTemplate() {
  ui::DialogTemplate t;
  t.id = 105;
  t.caption = "リプレイの保存";
  t.w = 290;
  t.h = 170;
  t.items = {
      {1075, ItemKind::Bitmap, "", 7, 7, 20, 21},
      {1012, ItemKind::Static, "今回のプレイを保存しますか？", 20, 20, 243, 8},
      {1011, ItemKind::PushButton, "", 15, 40, 260, 36},
      {1002, ItemKind::PushButton, "", 15, 85, 260, 36},
      {1001, ItemKind::PushButton, "キャンセル", 15, 130, 260, 24},
  };
  return t;
}

ReplaySaveDialog::ReplaySaveDialog(int kind, int english, std::string clearedPath, std::string notClearedPath,
                                   std::string* result)
    : ui::Dialog(ReplaySaveTemplate()),
      m_kind(kind),
      m_english(english),
      m_cleared(std::move(clearedPath)),
      m_notCleared(std::move(notClearedPath)),
      m_result(result) {
  const int w = ui::DuToPxX(290), h = ui::DuToPxY(170);
  const int left = 640 / 2 - w / 2, top = 480 / 2 - h / 2;
  MoveTo(left, top);
  WarpDialogPointer(left + w / 2, top + h / 2 - 80);
}

void ReplaySaveDialog::OnInitDialog() {
  PushControls();
  std::string clearedName = m_cleared, notClearedName = m_notCleared;
  // The buttons show only what GetFileNamePart leaves of each path, while m_cleared and
  // m_notCleared keep the full paths that OnCommand hands back.
  GetFileNamePart(clearedName);
  GetFileNamePart(notClearedName);
  // Kind 1 words the dialog for the previous play; any other value words it for the current one.
  const bool previous = m_kind == 1;
  if (m_english) {
    SetCaption(previous ? "Save the Previous Play" : "Save the Current Play");
    SetItemText(1012, previous ? "Save the previous play?" : "Save the current play?");
    SetItemText(1011, Format("Save as cleared replay (passed replay)\nFile name: %s", clearedName));
    SetItemText(1002, Format("Save as not cleared replay (not passed replay)\nFile name: %s", notClearedName));
    SetItemText(1001, "Cancel");
  } else {
    SetCaption(previous ? "1つ前のプレイを保存" : "今回のプレイを保存");
    SetItemText(1012, previous ? "1つ前のプレイを保存しますか？" : "今回のプレイを保存しますか？");
    SetItemText(1011, Format("ステージクリアしたリプレイデータとして保存\nファイル名： %s", clearedName));
    SetItemText(1002, Format("ステージクリアしていないリプレイデータとして保存\nファイル名： %s", notClearedName));
    SetItemText(1001, "キャンセル");
  }
  SetFocus(1001);
}

void ReplaySaveDialog::OnCommand(int id) {
  if (id == 1001) {
    End(0);
  } else if (id == 1002 || id == 1011) {
    PullControls();
    // 1011 returns the cleared path and 1002 the not-cleared one. Either may be empty when its
    // name could not be made, and the caller then rejects it.
    if (m_result) *m_result = id == 1011 ? m_cleared : m_notCleared;
    End(platform::IDOK);
  }
}

int RunReplaySaveDialog(int kind, const std::string& stagePath, const ReplayNameInput& name, std::string& result) {
  // A name that cannot be made leaves its button without a file name.
  std::string cleared, notCleared;
  // Flag 1 asks for the cleared name, 0 for the not-cleared one.
  if (!MakeReplayFileName(cleared, stagePath, 1, name)) cleared.clear();
  if (!MakeReplayFileName(notCleared, stagePath, 0, name)) notCleared.clear();
  ReplaySaveDialog d(kind, g_SystemSettings.english, cleared, notCleared, &result);
  return d.DoModal();
}

ui::DialogTemplate FileSelectTemplate() {
  ui::DialogTemplate t;
  t.id = 104;
  t.caption = "ファイルの選択";
  t.w = 53;
  t.h = 35;
  t.items = {{1075, ItemKind::Bitmap, "", 7, 7, 20, 21}};
  return t;
}

FileSelectDialog::FileSelectDialog(int mode, std::string* result)
    : ui::Dialog(FileSelectTemplate()), m_mode(mode), m_result(result) {}

// The dialog has no controls of its own: opening it runs the file dialog at once and ends with
// that dialog's outcome. Mode 0 opens stages, 1 opens replays, and any other value saves a replay
// with the rcdx_992 extension.
void FileSelectDialog::OnInitDialog() {
  PushControls();
  const bool en = g_SystemSettings.english != 0;
  ui::FileDialogOptions opts;
  switch (m_mode) {
    case 0:
      opts.title = en ? "load stage file" : "ステージファイルの読み込み";
      opts.folder = "data\\levx\\";
      opts.filterText = "StageFile ( *.levx_* )";
      opts.pattern = "*.levx_*";
      break;
    case 1:
      opts.title = en ? "load replay file" : "リプレイファイルの読み込み";
      opts.folder = "user_data\\rcdx\\";
      opts.filterText = "ReplayFile ( *.rcdx_* )";
      opts.pattern = "*.rcdx_*";
      break;
    default:
      opts.save = true;
      opts.title = en ? "save replay file" : "リプレイファイルの保存";
      opts.folder = "user_data\\rcdx\\";
      opts.defaultExt = "rcdx_992";
      opts.filterText = "ReplayFile ( *.rcdx_992 )";
      opts.pattern = "*.rcdx_992";
      break;
  }
  // The path buffer: empty for opening, the proposed name for saving.
  std::string buffer = m_mode == 2 && m_result ? *m_result : std::string();
  opts.initialName = buffer;
  const bool chosen = ui::RunFileDialog(opts, buffer) == 1;
  // The result receives the buffer even when the user cancelled, so callers check the return value
  // before using it.
  if (m_result) *m_result = buffer;
  End(chosen ? platform::IDOK : 0);
}

int RunFileSelectDialog(int mode, std::string& result) {
  FileSelectDialog d(mode, &result);
  return d.DoModal();
}

bool SaveChosenReplay(const DialogRequestServices& services, int kind, const std::string& path) {
  if (services.saveReplay && services.saveReplay(kind, path)) return true;
  // Replays are read-only once written, so choosing an existing one (or a
  // read-only folder, a full disk) fails here: say so and let play go on.
  ErrorBox("%s\nリプレイの保存に失敗しました。", path.c_str());
  return false;
}

void InstallDialogRequestHandlers(const DialogRequestServices& services) {
  using platform::Message;
  // Ends the program: the quit flag is set before the close is posted.
  auto fatal = [] {
    g_bQuit = 1;
    PostMainWindowMessage(platform::WM_CLOSE);
  };
  g_MainWindow.SetHandler(UM_RANKING_NAME, [services](const Message&) -> std::intptr_t {
    std::string* target = services.rankingNameTarget ? services.rankingNameTarget() : nullptr;
    // Without a service or a target there is nothing to edit, and the result is 0.
    if (!target) return 0;
    return EditRankingName(*target) ? 1 : 0;
  });
  g_MainWindow.SetHandler(UM_OPEN_STAGE, [services, fatal](const Message&) -> std::intptr_t {
    std::string path;
    if (RunFileSelectDialog(0, path) != platform::IDOK) return 0;
    // A missing or failing start service is fatal, yet the message still returns 1 because a file
    // was chosen.
    if (!services.startStage || !services.startStage(path)) fatal();
    return 1;
  });
  g_MainWindow.SetHandler(UM_OPEN_REPLAY, [services, fatal](const Message&) -> std::intptr_t {
    std::string path;
    if (RunFileSelectDialog(1, path) != platform::IDOK) return 0;
    if (!services.loadReplay || !services.loadReplay(path)) fatal();
    // The replay's path becomes g_strStageFile, which the save handlers pass to
    // MakeReplayFileName.
    g_strStageFile = path;
    return 1;
  });
  g_MainWindow.SetHandler(UM_SAVE_REPLAY, [services](const Message& m) -> std::intptr_t {
    // Any nonzero wParam means kind 1.
    const int kind = m.wParam ? 1 : 0;
    std::string path;
    const int cleared = services.replayCleared ? services.replayCleared(kind) : 0;
    const ReplayNameInput name = services.nameInput ? services.nameInput() : ReplayNameInput{};
    // The proposed name must be made and non-empty before the save dialog opens with it.
    if (!MakeReplayFileName(path, g_strStageFile, cleared, name) || path.empty()) return 0;
    if (RunFileSelectDialog(2, path) != platform::IDOK) return 0;
    return SaveChosenReplay(services, kind, path) ? 1 : 0;
  });
  g_MainWindow.SetHandler(UM_REPLAY_SAVE_DIALOG, [services](const Message& m) -> std::intptr_t {
    const int kind = m.wParam ? 1 : 0;
    std::string path;
    const ReplayNameInput name = services.nameInput ? services.nameInput() : ReplayNameInput{};
    // Cancel, or a button whose file name could not be made, saves nothing.
    if (RunReplaySaveDialog(kind, g_strStageFile, name, path) != platform::IDOK || path.empty()) return 0;
    return SaveChosenReplay(services, kind, path) ? 1 : 0;
  });
}
