// The entry points through which the screens use the system data's texts,
// ranking settings and status thresholds, and the replay keys of start-up.
#include <algorithm>

#include "core/paths.h"
#include "project/system_data.h"
#include "project/user_options.h"

int CountMenuItems(const SystemData& data, int kind) {
  const SystemSubRecordA& r = data.m_vecRankingSetting.At(kind);
  if (r.m_bRanking == 0) return 0;
  int n = 0;
  for (std::uint8_t g : r.m_vecGenre) {
    if (g != 0) ++n;
  }
  return n;
}

namespace {

// A text past the end of a short list counts as empty: the menu it belongs
// to is not drawn then (DrawMenuTexts), and its place must not end the game.
int LongestText(const SystemData& data, int first, int count) {
  int c = 0;
  for (int i = 0; i < count; ++i) {
    const int n = first + i;
    if (n < 0 || n >= data.m_vecText.Count()) continue;
    c = std::max(c, CountChars(data.m_vecText.At(n).c_str()));
  }
  return c;
}

}  // namespace

int MenuCentreX(const SystemData& data, int x, int first, int count, int cursor) {
  const int c = LongestText(data, first, count);
  const int k = cursor != 0 ? 1 : 0;
  return x - ((k + c) * 16) / 2;
}


std::string MenuTextBlock(const SystemData& data, int first, int count, int cursor, int* widthChars) {
  std::string block;
  int c = 0;
  for (int i = 0; i < count; ++i) {
    const std::string& t = data.m_vecText.At(first + i);
    c = std::max(c, CountChars(t.c_str()));  // the text up to its first NUL, as drawn
    if (cursor != 0) block += ' ';
    block += t.substr(0, t.find('\0'));
    block += '\n';
  }
  if (widthChars) *widthChars = c + (cursor != 0 ? 1 : 0);
  return block;
}

int CheckStatusThreshold(const SystemData& data, int item, int value, int max) {
  const StatusBarItem& s = data.m_vecStatusBar.At(item);
  if (s.m_bThresholdPercent == 0) return value <= s.m_nThreshold ? 1 : 0;
  // In this order, in double: a max of 0 gives infinity or NaN, never low.
  const double percent = value * 100.0 / max;
  return s.m_nThreshold >= percent ? 1 : 0;
}


void ApplyReplayOnKey(SystemData& data, ReplayKeyValue replayOn) {
  if (!replayOn.present) return;
  if (replayOn.value >= 0 && replayOn.value <= 2) {
    const std::int32_t on = replayOn.value != 0 ? 1 : 0;
    data.m_bReplayOn = on;
    data.m_bReplayKeySave = on;
    data.m_vecTitleMenu.At(4).m_bEnabled = on;
  }
  if (data.m_bReplayOn == 1) data.m_bUseFileDialogs = 0;
}

void ApplyReplayOptionKeys(SystemData& data, UserOptions& options, ReplayKeyValue autoSave,
                           ReplayKeyValue playOrder, ReplayKeyValue messageProgress) {
  auto enable = [&](int index) { data.m_vecOptionMenu.At(index).m_bEnabled = 1; };
  if (autoSave.present) {
    options.m_nReplayAutoSave = autoSave.value;
    enable(6);
  }
  if (playOrder.present) {
    options.m_nReplayOrder = playOrder.value;
    enable(7);
  }
  if (messageProgress.present) {
    options.m_nMessageProgress = messageProgress.value;
    enable(8);
  }
  options.ClampToRanges();
}
