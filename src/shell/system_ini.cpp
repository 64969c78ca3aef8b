#include "shell/system_ini.h"

#include <climits>
#include <cstring>

#include "platform/fs.h"

SystemSettings g_SystemSettings;

namespace {

constexpr int kMaxLines = 10000;
constexpr std::size_t kMaxText = 2047;
constexpr std::size_t kMaxFileBytes = 16u << 20;

const char* const kReplayKeys[] = {"Replay_On", "Replay_AutomaticSave", "Replay_PlaybackOrder",
                                   "Replay_AutomaticMessageProgress"};

// An optional sign and the leading digits; no digits give 0. Saturates
// instead of overflowing.
std::int32_t ParseInt(const std::string& s) {
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  std::int64_t v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    if (v > static_cast<std::int64_t>(INT_MAX) + 1) v = static_cast<std::int64_t>(INT_MAX) + 1;
  }
  if (negative) v = -v;
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  return static_cast<std::int32_t>(v);
}

std::int32_t* IntMember(SystemSettings& s, std::size_t position) {
  switch (position) {
    case 0: return &s.direct3D;
    case 1: return &s.windowMode;
    case 2: return &s.colorBits;
    case 3: return &s.vsync;
    case 4: return &s.d3dFontCache;
    case 5: return &s.ddFontCache;
    case 6: return &s.videoStretch;
    case 7: return &s.showFps;
    case 9: return &s.english;
    case 10: return &s.midiDevice;
    default: return nullptr;
  }
}

ReplayIniKey& ReplayMember(SystemSettings& s, int i) {
  switch (i) {
    case 0: return s.replayOn;
    case 1: return s.replayAutoSave;
    case 2: return s.replayOrder;
    default: return s.replayMessageProgress;
  }
}

void Store(const std::string& key, std::string value, SystemSettings& settings,
           const std::vector<SystemIniKey>& keys) {
  for (std::size_t pos = 0; pos < keys.size(); ++pos) {
    if (keys[pos].key != key) continue;
    if (pos == 8) {
      // A line end written as CR LF leaves its CR in the value; a path never
      // ends in one, so it is dropped before the path is kept.
      if (!value.empty() && value.back() == '\r') value.pop_back();
      if (value.size() >= 2 && value.size() < static_cast<std::size_t>(StartStageCapacity)) {
        settings.startStage = value;
      }
    } else if (std::int32_t* m = IntMember(settings, pos)) {
      *m = ParseInt(value);
    }
    break;
  }
  for (int i = 0; i < 4; ++i) {
    if (key != kReplayKeys[i]) continue;
    ReplayIniKey& r = ReplayMember(settings, i);
    std::int32_t v = ParseInt(value);
    r.present = 0;
    if (v >= 0) {
      r.present = 1;
      if (i < 3) {
        r.value = v > 2 ? 2 : v;
      } else {
        r.value = v <= 21 ? v : 20;
      }
    }
  }
}

}  // namespace

void SetSystemIniDefaults(SystemSettings& settings, const std::vector<SystemIniKey>& keys) {
  for (std::size_t pos = 0; pos < keys.size(); ++pos) {
    if (std::int32_t* m = IntMember(settings, pos)) *m = keys[pos].value;
  }
  settings.startStage.clear();
  if (keys.size() > 8 && !keys[8].text.empty()) {
    settings.startStage = keys[8].text.substr(0, StartStageCapacity - 1);
  }
  for (int i = 0; i < 4; ++i) ReplayMember(settings, i).present = 0;
}

int ParseSystemIni(const std::string& bytes, SystemSettings& settings, const std::vector<SystemIniKey>& keys) {
  std::size_t pos = 0;
  const std::size_t end = bytes.size();
  for (int line = 0; line < kMaxLines; ++line) {
    // The key: up to "=" or a line feed, without blanks and carriage returns.
    std::string key;
    bool haveEquals = false;
    while (!haveEquals) {
      if (pos >= end) return 0;
      char c = bytes[pos++];
      if (c == '\0') return 1;
      if (c == '\n') {
        if (key == "Exit") return 1;
        key.clear();
        break;  // a line without "=" counts as one line
      }
      if (c == '=') {
        haveEquals = true;
      } else if (c != ' ' && c != '\t' && c != '\r') {
        if (key.size() < kMaxText) key.push_back(c);
      }
    }
    if (!haveEquals) continue;
    // The value: up to a blank, "/", a line feed, a NUL or the end. A NUL
    // ends the value only (the next key is read after it, so a file that
    // ends there ends early); only a NUL where a key is read ends the file.
    std::string value;
    while (pos < end) {
      char c = bytes[pos++];
      if (c == ' ' || c == '\t' || c == '/' || c == '\n' || c == '\0') break;
      if (value.size() < kMaxText) value.push_back(c);
    }
    Store(key, value, settings, keys);
  }
  return 1;
}

int ReadSystemIni(const char* path, SystemSettings& settings, const std::vector<SystemIniKey>& keys) {
  auto real = platform::ResolvePath(path ? path : "", platform::PathOrigin::Data);
  if (!real) return 0;
  auto bytes = platform::ReadWholeFile(*real, kMaxFileBytes);
  if (!bytes) return 0;
  return ParseSystemIni(std::string(bytes->begin(), bytes->end()), settings, keys);
}
