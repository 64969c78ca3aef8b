/*
 * Turns a line-based UTF-8 script into a queue of ScriptStep values inside UiScript, keeps one
 * process-wide script behind a mutex, and writes records of shown dialogs and script failures.
 * Load reads a whole file and hands it to Parse, which appends steps line by line and stops at the
 * first bad line. SetUiScript swaps the shared pointer under g_mutex, and CurrentUiScript hands
 * out a non-owning pointer. The same mutex keeps dialog-log appends from interleaving.
 */
#include "ui/ui_script.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "core/report.h"
#include "platform/key_state.h"
#include "platform/text.h"

namespace ui {
namespace {

std::mutex g_mutex;
std::shared_ptr<UiScript> g_script;

// Names are tried first; otherwise strtol base 0 (so 13, 0x0D and 015 all give 13) must use the
// whole word and give 1 to 255, else the result is -1. An empty word gives -1.
int KeyByName(const std::string& w) {
  using namespace platform;
  static const struct {
    const char* name;
    int vk;
  } kKeys[] = {{"return", VK_RETURN}, {"escape", VK_ESCAPE}, {"back", VK_BACK},   {"tab", VK_TAB},
               {"space", VK_SPACE},   {"left", VK_LEFT},     {"right", VK_RIGHT}, {"up", VK_UP},
               {"down", VK_DOWN},     {"delete", VK_DELETE}, {"home", VK_HOME},   {"end", VK_END},
               {"pageup", VK_PRIOR},  {"pagedown", VK_NEXT}, {"control", VK_CONTROL}};
  for (const auto& k : kKeys) {
    if (w == k.name) return k.vk;
  }
  char* end = nullptr;
  long v = std::strtol(w.c_str(), &end, 0);
  return (end && *end == 0 && v > 0 && v < 256) ? static_cast<int>(v) : -1;
}

}  // namespace

// Steps are appended, and on failure the steps of earlier lines stay in m_steps. Lines count from
// 1, blank and comment lines included; extra words after click, key, keyup and cancel are ignored.
bool UiScript::Parse(const std::string& utf8, std::string* error) {
  std::istringstream in(utf8);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string dlg, action;
    if (!(words >> dlg) || dlg[0] == '#') continue;
    auto fail = [&](const char* why) {
      if (error) *error = "line " + std::to_string(number) + ": " + why;
      return false;
    };
    if (!(words >> action)) return fail("no action");
    ScriptStep s;
    if (dlg == "box") {
      s.dialog = 0;
    } else {
      char* end = nullptr;
      long v = std::strtol(dlg.c_str(), &end, 10);
      if (!end || *end || v < 0 || v > 65535) return fail("bad dialog id");
      s.dialog = static_cast<int>(v);
    }
    // Skips leading spaces only (not tabs), keeps trailing ones, and converts to Shift-JIS; if
    // nothing is left the text is empty.
    auto rest = [&] {
      std::string r;
      std::getline(words, r);
      const auto first = r.find_first_not_of(' ');
      return first == std::string::npos ? std::string() : platform::Utf8ToSjis(r.substr(first));
    };
    auto itemId = [&](int& out) {
      long v = -1;
      if (!(words >> v) || v < 0 || v > 65535) return false;
      out = static_cast<int>(v);
      return true;
    };
    if (action == "click") {
      s.action = ScriptStep::Click;
      if (!itemId(s.id)) return fail("click needs an item id");
    } else if (action == "type") {
      s.action = ScriptStep::Type;
      if (!itemId(s.id)) return fail("type needs an item id");
      s.text = rest();
    } else if (action == "compose") {
      s.action = ScriptStep::Compose;
      s.text = rest();
    } else if (action == "key" || action == "keyup") {
      s.action = action == "key" ? ScriptStep::Key : ScriptStep::KeyUp;
      std::string k;
      // A missing key name leaves k empty, which KeyByName rejects.
      words >> k;
      s.id = KeyByName(k);
      if (s.id < 0) return fail("unknown key");
    } else if (action == "choose") {
      s.action = ScriptStep::Choose;
      s.text = rest();
    } else if (action == "cancel") {
      s.action = ScriptStep::Cancel;
    } else {
      return fail("unknown action");
    }
    m_steps.push_back(s);
  }
  return true;
}

bool UiScript::Load(const std::string& utf8Path, std::string* error) {
  std::ifstream f(utf8Path, std::ios::binary);
  if (!f) {
    if (error) *error = "cannot read " + utf8Path;
    return false;
  }
  std::ostringstream all;
  // An empty file parses as success with no steps.
  all << f.rdbuf();
  return Parse(all.str(), error);
}

void SetUiScript(std::shared_ptr<UiScript> script) {
  std::lock_guard lock(g_mutex);
  g_script = std::move(script);
}

// The pointer does not own the script; a later SetUiScript can free it unless the caller holds
// another shared_ptr.
UiScript* CurrentUiScript() {
  std::lock_guard lock(g_mutex);
  return g_script.get();
}

// The variable is read on every call; unset or empty disables logging. The file is reopened in
// append mode for each line, and an open failure drops the line.
void RecordShownDialog(const ShownDialog& d) {
  const char* path = std::getenv("MORVANE_TEST_DIALOG_LOG");
  if (!path || !*path) return;
  auto field = [](const std::string& text) {
    std::string out;
    for (char c : text) {
      switch (c) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\\': out += "\\\\"; break;
        default: out += c;
      }
    }
    return out;
  };
  std::string line = std::to_string(d.id) + '\t' + field(d.caption);
  for (const std::string& t : d.texts) line += '\t' + field(t);
  line += '\n';
  std::lock_guard lock(g_mutex);
  if (std::FILE* f = std::fopen(path, "ab")) {
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
  }
}

void RecordScriptFailure(const std::string& what) {
  ReportPrintf("UI script: %s", what.c_str());
  std::fprintf(stderr, "morvane-player: UI script: %s\n", what.c_str());
}

}  // namespace ui
