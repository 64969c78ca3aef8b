/*
 * Counts, indexes and measures the enabled commands of a menu, skipping disabled ones in every
 * walk so that screen positions map to array indexes.
 */
#include "project/command_menu.h"

#include "core/paths.h"
#include "core/report.h"

cCmd::cCmd() {
  RegisterFields(RecordVersion);
  Clear();
  m_bEnabled = 1;
}

cCmd::cCmd(std::int32_t enabled, std::string caption) : cCmd() {
  m_bEnabled = enabled;
  m_strCaption = std::move(caption);
}

void cCmd::RegisterFields(int version) {
  ClearFieldTables();
  AddInt(&m_bEnabled);
  AddString(&m_strCaption);
}

int cCmd::CountEnabled(std::span<const cCmd> cmds) {
  int k = 0;
  for (const auto& c : cmds) {
    if (c.m_bEnabled != 0) ++k;
  }
  return k;
}

int cCmd::GetCmdNum(int n, std::span<const cCmd> cmds) {
  int k = 0;
  for (std::size_t i = 0; i < cmds.size(); ++i) {
    if (cmds[i].m_bEnabled == 0) continue;
    // Example: flags 1, 0, 1 and n = 1 give index 2; n = 2 finds nothing and falls through.
    if (k == n) return static_cast<int>(i);
    ++k;
  }
  DebugErrorBox("cCmd::GetCmdNum 番号が不正です！");
  return 0;
}

int CommandPopupChars(std::span<const cCmd> cmds) {
  int w = 0;
  for (const auto& c : cmds) {
    if (c.m_bEnabled == 0) continue;
    int n = CountChars(c.m_strCaption.c_str());  // a caption ends at its first NUL
    if (n > w) w = n;
  }
  return w;
}

int CommandPopupLeft(int centreX, std::span<const cCmd> cmds) {
  int w = CommandPopupChars(cmds);
  // The width is (w + 1) * 16, half of it left of centre: w = 5 and centreX = 320 give 272.
  return w > 0 ? centreX - ((w + 1) * 16) / 2 : centreX;
}
