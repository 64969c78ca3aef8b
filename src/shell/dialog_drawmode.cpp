/*
 * Builds and runs the start-up drawing-mode dialog. AskDrawingMode loads the boot record and
 * returns at once when the do-not-ask flag is set. Otherwise it shows the main window and runs the
 * dialog modally, with the radio buttons and check box bound straight to the global record's
 * fields. Start pulls the controls back and saves the record.
 */
#include "shell/dialog_drawmode.h"

#include "platform/messages.h"
#include "platform/window_host.h"
#include "project/system_data.h"
#include "project/user_options.h"
#include "shell/boot_records.h"
#include "shell/dialog_host.h"
#include "shell/main_window.h"
#include "shell/system_ini.h"

using ui::ItemKind;

ui::DialogTemplate DrawModeTemplate() {
  ui::DialogTemplate t;
  t.id = 103;
  t.w = 222;
  t.h = 171;
  t.items = {
      {1075, ItemKind::Bitmap, "", 7, 7, 20, 21},
      {1006, ItemKind::GroupBox, "描画モード", 34, 7, 181, 48},
      {1002, ItemKind::RadioButton, "Direct3D", 46, 21, 150, 12},
      {1003, ItemKind::RadioButton, "DirectDraw", 46, 36, 150, 12},
      {1005, ItemKind::Static, "詳細な設定は環境設定ファイル「System.ini」で行って下さい。", 7, 64, 208, 22},
      {1000, ItemKind::DefPushButton, "ゲーム開始", 75, 112, 60, 18},
      {1001, ItemKind::PushButton, "ゲーム中止", 145, 112, 60, 18},
      {1004, ItemKind::CheckBox, "次回からこのダイアログを表示しない", 7, 143, 208, 12},
  };
  return t;
}

DrawModeDialog::DrawModeDialog(std::int32_t* drawMode, std::int32_t* doNotAsk, int english, const char* title)
    : ui::Dialog(DrawModeTemplate()), m_english(english), m_title(title) {
  // Over the middle of the main window's 640 x 480 client area; the pointer rests on Start.
  const int left = 320 - 187, top = 240 - 136;
  // With these constants the dialog's corner is (133, 104) and the pointer warps to (314, 302).
  MoveTo(left, top);
  WarpDialogPointer(left + 181, top + 198);
  // Direct3D selects the value 1 and DirectDraw 0, matching the coding of m_nDrawMode.
  BindRadio(1002, drawMode, 1);
  BindRadio(1003, drawMode, 0);
  BindCheck(1004, doNotAsk);
}

void DrawModeDialog::OnInitDialog() {
  // A null title gives an empty caption.
  SetCaption(m_title ? m_title : "");
  PushControls();
  // The template carries Japanese text; with the English setting, each labelled control is
  // overwritten after PushControls.
  if (m_english) {
    SetItemText(1006, "Drawing mode");
    SetItemText(1000, "Start");
    SetItemText(1001, "Cancel");
    SetItemText(1005, "Configure the detail settings at \"System.ini\".");
    SetItemText(1004, "Do not ask this dialog again");
  }
  SetFocus(1000);
}

void DrawModeDialog::OnCommand(int id) {
  if (id == 1000) {
    // Start writes the controls back into the bound record fields before saving, so the stored
    // file holds both the mode and the do-not-ask choice. Cancel ends with 0 and saves nothing.
    PullControls();
    g_BootSettings.Save(BootSettingsPath);
    End(platform::IDOK);
  } else if (id == 1001) {
    End(0);
  }
}

bool AskDrawingMode() {
  LoadWholeUserRecord(g_BootSettings, BootSettingsPath);
  if (g_BootSettings.m_bDoNotAsk != 0) return true;
  // The window shows early (black) so the question has a place on the screen.
  if (platform::WindowHost* host = g_MainWindow.Host()) {
    host->SetTitle(g_SystemData.m_strTitle);
    host->Show(platform::ShowMode::Normal);
  }
  DrawModeDialog d(&g_BootSettings.m_nDrawMode, &g_BootSettings.m_bDoNotAsk, g_SystemSettings.english,
                   g_SystemData.m_strTitle.c_str());
  return d.DoModal() == platform::IDOK;
}
