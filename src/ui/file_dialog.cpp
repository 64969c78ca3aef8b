#include "ui/file_dialog.h"

#include <optional>
#include <vector>

#include "core/paths.h"
#include "platform/fs.h"
#include "platform/fs_ops.h"
#include "platform/host.h"
#include "platform/messages.h"
#include "ui/dialog.h"

namespace ui {
namespace {

// The parts of a Shift-JIS path between its separators ('\' or '/'; the
// second byte of a double-byte character is never one).
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts(1);
  for (std::size_t p = 0; p < path.size(); ++p) {
    if (p + 1 < path.size() && IsDbcsPair(path.data() + p)) {
      parts.back() += path.substr(p, 2);
      ++p;
    } else if (path[p] == '\\' || path[p] == '/') {
      parts.emplace_back();
    } else {
      parts.back() += path[p];
    }
  }
  return parts;
}

bool HasSeparator(const std::string& path) { return SplitPath(path).size() > 1; }

// The names of a path relative to the game folder, "." dropped and ".."
// taking back the name before it; none when it climbs above the game folder.
std::optional<std::vector<std::string>> NamesOf(const std::string& path) {
  std::vector<std::string> names;
  for (const std::string& part : SplitPath(path)) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (names.empty()) return std::nullopt;
      names.pop_back();
      continue;
    }
    names.push_back(part);
  }
  return names;
}

// "a\b\" for a folder ("" for the game folder), "a\b" for a file.
std::string JoinFolder(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += n + "\\";
  return out;
}
std::string JoinFile(const std::vector<std::string>& names) {
  std::string out = JoinFolder(names);
  if (!out.empty()) out.pop_back();
  return out;
}

// The entry that goes up one folder.
const char* const kUpEntry = "..\\";

}  // namespace

DialogTemplate FileDialogTemplate(const FileDialogOptions& s) {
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

namespace {

class FileDialog : public Dialog {
 public:
  explicit FileDialog(const FileDialogOptions& opts) : Dialog(FileDialogTemplate(opts)), m_opts(opts) { MarkSystemWindow(); }
  std::string m_path;

  // A path with a folder part is taken from the game folder, a bare name
  // from the folder shown.
  bool Choose(const std::string& sjisPath) override {
    Take(HasSeparator(sjisPath) ? std::string() : m_folder, sjisPath);
    return true;
  }

 protected:
  void OnInitDialog() override {
    std::string folder = m_opts.folder;
    m_name = m_opts.initialName;
    // A proposed name with a folder part opens in that folder and shows its
    // file name alone.
    if (HasSeparator(m_name) && m_name[0] != '\\' && m_name[0] != '/') {
      std::vector<std::string> parts = SplitPath(m_name);
      m_name = parts.back();
      parts.pop_back();
      folder = JoinFolder(parts);
    }
    const auto names = NamesOf(folder);
    m_folder = names ? JoinFolder(*names) : std::string();
    Show(m_folder);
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
      Take(m_folder, ItemText(kFileName));
    } else if (id == kFileCancel) {
      End(0);
    }
  }

  // A double-clicked entry is taken as OK takes its name: a file is chosen,
  // a folder entered.
  void OnListDoubleClick(int id) override {
    if (id == kFileList) Command(kFileOk);
  }

 private:
  // Shows a folder of the game folder and what it holds.
  void Show(const std::string& folder) {
    m_folder = folder;
    SetItemText(kFileFolderLabel, (m_folder.empty() ? std::string(".\\") : m_folder) + "  " + m_opts.filterText);
    Item* list = Find(kFileList);
    if (!list) return;
    bool failed = false;
    list->entries = FileDialogEntries(m_folder, m_opts.pattern, &failed);
    list->listSel = -1;
    list->listTop = 0;
    // A folder that cannot be read is said so, never shown as an empty one.
    if (failed) Warn(m_folder.empty() ? std::string(".\\") : m_folder, "このフォルダを読み込めません。");
  }

  void Warn(const std::string& path, const char* what) {
    platform::CurrentHost().MessageBox(0, path + "\n" + what, m_opts.title, platform::MB_OK | platform::MB_ICONWARNING);
  }

  // A name given in the folder `from`: a folder is entered, a file chosen.
  void Take(const std::string& from, std::string name) {
    if (name.empty()) return;
    for (char& c : name) {
      if (c == '/') c = '\\';
    }
    // The name is classified once (folder, file, missing, refused) by the
    // walk that resolves it.
    std::string path;
    std::optional<platform::ResolvedPath> typed;
    bool classified = false;
    if (name[0] == '\\') {
      path = name;  // a path from the root the user gave: the resolver judges it
    } else {
      const auto names = NamesOf(from + name);
      if (!names) {
        Warn(from + name, "このファイル名は使えません。");
        return;
      }
      path = JoinFile(*names);
      if (!names->empty()) {
        typed = platform::ResolvePathKind(path, platform::PathOrigin::User);
        classified = true;
      }
      if (names->empty() || (typed && typed->kind == platform::PathKind::Folder)) {
        Show(JoinFolder(*names));
        // A save keeps its proposed name for the folder entered.
        SetItemText(kFileName, m_opts.save ? m_name : std::string());
        if (Focus() == kFileName) SetFocus(kFileName);
        return;
      }
      if (SplitPath(name).back().empty()) {  // a folder was meant
        Warn(JoinFolder(*names), "ファイルが見つかりません。");
        return;
      }
    }
    if (m_opts.save && !m_opts.defaultExt.empty() && SplitPath(path).back().find('.') == std::string::npos) {
      path += "." + m_opts.defaultExt;
      classified = false;
    }
    if (!classified) typed = platform::ResolvePathKind(path, platform::PathOrigin::User);
    // The chosen path must fit the system's path buffer, as everything that
    // opens or names the file afterwards expects.
    if (!typed || path.size() > kMaxPathBytes) {
      Warn(path, "このファイル名は使えません。");
      return;
    }
    const bool exists = typed->kind == platform::PathKind::File || typed->kind == platform::PathKind::Other;
    if (!m_opts.save && !exists) {
      Warn(path, "ファイルが見つかりません。");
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
  std::string m_folder;  // the folder shown: "" (the game folder) or "a\b\"
  std::string m_name;    // a save's proposed file name
};

}  // namespace

std::vector<std::string> FileDialogEntries(const std::string& folder, const std::string& pattern, bool* failed) {
  if (failed) *failed = false;
  std::vector<std::string> entries, files;
  if (!folder.empty()) entries.push_back(kUpEntry);
  const auto real = platform::ResolvePathKind(folder, platform::PathOrigin::User);
  if (!real || real->kind != platform::PathKind::Folder) return entries;
  // One listing, each entry's kind taken from the folder's own handle (a
  // link followed by the opener, one that leads out of the game folder left
  // out).
  const auto listed = platform::ListFolderEntries(real->path);
  if (!listed) {
    if (failed) *failed = true;
    return entries;
  }
  for (const platform::FolderEntry& e : *listed) {
    // A name that holds a separator cannot be typed or resolved as one.
    if (HasSeparator(e.name)) continue;
    if (e.kind == platform::PathKind::Folder) {
      entries.push_back(e.name + "\\");
    } else if (platform::MatchWildcard(pattern, e.name)) {
      files.push_back(e.name);
    }
  }
  entries.insert(entries.end(), files.begin(), files.end());
  return entries;
}

int RunFileDialog(const FileDialogOptions& opts, std::string& out) {
  FileDialog d(opts);
  if (d.DoModal() != platform::IDOK) return 0;
  out = d.m_path;
  return 1;
}

}  // namespace ui
