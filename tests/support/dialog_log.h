// What the player's dialogs showed and what its UI script refused, as the
// program writes them: the MORVANE_TEST_DIALOG_LOG file (one line a dialog)
// and the "UI script: " lines of the report.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/testkit.h"

namespace testkit {

struct LoggedDialog {
  int id = 0;
  std::string caption;             // Shift-JIS
  std::vector<std::string> texts;  // item texts (message boxes: the text)
};

// Names a log file for the dialogs shown while it lives.
class DialogLog {
 public:
  DialogLog()
      : m_path(std::filesystem::temp_directory_path() /
               ("morvane-dialogs-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".log")) {
    Clear();
    setenv("MORVANE_TEST_DIALOG_LOG", m_path.c_str(), 1);
  }
  ~DialogLog() {
    unsetenv("MORVANE_TEST_DIALOG_LOG");
    Clear();
  }
  DialogLog(const DialogLog&) = delete;
  DialogLog& operator=(const DialogLog&) = delete;

  void Clear() {
    std::error_code ec;
    std::filesystem::remove(m_path, ec);
  }
  std::vector<LoggedDialog> Shown() const {
    std::vector<LoggedDialog> out;
    std::ifstream f(m_path, std::ios::binary);
    std::string line;
    while (std::getline(f, line)) {
      std::vector<std::string> fields(1);
      for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
          fields.emplace_back();
        } else if (c == '\\' && i + 1 < line.size()) {
          const char e = line[++i];
          fields.back() += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
        } else {
          fields.back() += c;
        }
      }
      LoggedDialog d;
      d.id = std::atoi(fields[0].c_str());
      if (fields.size() > 1) d.caption = fields[1];
      d.texts.assign(fields.begin() + std::min<std::size_t>(2, fields.size()), fields.end());
      out.push_back(std::move(d));
    }
    return out;
  }

 private:
  std::filesystem::path m_path;
};

// The UI script's failures the report holds, without their "UI script: ".
inline std::vector<std::string> UiScriptFailures() {
  const std::string prefix = "UI script: ";
  std::vector<std::string> out;
  for (const std::string& line : ReportLines())
    if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
  return out;
}

}  // namespace testkit
