#include "ui/file_dialog.h"

#include "platform/fs.h"
#include "platform/host.h"
#include "platform/fs_ops.h"
#include "platform/messages.h"
#include "ui/dialog.h"

namespace ui {
namespace {

DialogTemplate FileTemplate(const FileDialogOptions& s) {
  DialogTemplate t;
  t.id = s.save ? kSaveFileDialogId : kOpenFileDialogId;
  t.caption = s.title;
  t.w = 300;
  t.h = 230;
  t.items = {
      {kFileFolderLabel, ItemKind::Static, s.folder + "  " + s.filterText, 7, 5, 286, 10},
      {kFileList, ItemKind::ListBox, "", 7, 18, 286, 150},
      {kFileNameLabel, ItemKind::Static, "ファイル名:", 7, 176, 50, 10},
      {kFileName, ItemKind::Edit, "", 60, 174, 233, 13},
      {kFileOk, ItemKind::DefPushButton, s.save ? "保存" : "開く", 150, 200, 68, 16},
      {kFileCancel, ItemKind::PushButton, "キャンセル", 225, 200, 68, 16},
  };
  return t;
}

class FileDialog : public Dialog {
 public:
  FileDialog(const FileDialogOptions& opts) : Dialog(FileTemplate(opts)), m_opts(opts) {}
  std::string m_path;

  bool Choose(const std::string& sjisPath) override {
    SetItemText(kFileName, sjisPath);
    Command(kFileOk);
    return true;
  }

 protected:
  void OnInitDialog() override {
    if (Item* list = Find(kFileList)) {
      auto folder = platform::ResolvePath(m_opts.folder, platform::PathOrigin::User);
      if (folder) {
        for (const auto& name : platform::ListFolder(*folder, m_opts.pattern)) {
          auto entry = platform::ResolvePath(m_opts.folder + name, platform::PathOrigin::User);
          if (entry && !platform::IsFolder(*entry)) list->entries.push_back(name);
        }
      }
    }
    m_name = m_opts.initialName;
    SetItemText(kFileName, m_name);
    SetFocus(kFileName);
  }

  void OnCommand(int id) override {
    if (id == kFileList) {
      Item* list = Find(kFileList);
      if (list && list->listSel >= 0 && list->listSel < static_cast<int>(list->entries.size())) {
        SetItemText(kFileName, list->entries[std::size_t(list->listSel)]);
      }
    } else if (id == kFileOk) {
      Accept();
    } else if (id == kFileCancel) {
      End(0);
    }
  }

 private:
  void Accept() {
    std::string name = ItemText(kFileName);
    if (name.empty()) return;
    std::string path = name.find('\\') != std::string::npos || name.find('/') != std::string::npos ? name : m_opts.folder + name;
    for (char& c : path) {
      if (c == '/') c = '\\';
    }
    if (m_opts.save && !m_opts.defaultExt.empty()) {
      const std::size_t slash = path.rfind('\\');
      const std::size_t dot = path.rfind('.');
      if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) path += "." + m_opts.defaultExt;
    }
    auto real = platform::ResolvePath(path, platform::PathOrigin::User);
    if (!real) {
      platform::CurrentHost().MessageBox(0, path + "\nこのファイル名は使えません。", m_opts.title, platform::MB_OK | platform::MB_ICONWARNING);
      return;
    }
    const bool exists = platform::Exists(*real) && !platform::IsFolder(*real);
    if (!m_opts.save && !exists) {
      platform::CurrentHost().MessageBox(0, path + "\nファイルが見つかりません。", m_opts.title, platform::MB_OK | platform::MB_ICONWARNING);
      return;
    }
    if (m_opts.save && exists &&
        platform::CurrentHost().MessageBox(0, path + " は既に存在します。\n上書きしますか？", m_opts.title, platform::MB_YESNO | platform::MB_ICONWARNING) !=
            platform::IDYES) {
      return;
    }
    m_path = path;
    End(platform::IDOK);
  }

  FileDialogOptions m_opts;
  std::string m_name;
};

}  // namespace

int RunFileDialog(const FileDialogOptions& opts, std::string& out) {
  FileDialog d(opts);
  if (d.DoModal() != platform::IDOK) return 0;
  out = d.m_path;
  return 1;
}

}  // namespace ui
