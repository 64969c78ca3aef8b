// Command menus: arrays of commands, each with an enabled flag and a
// caption. A menu shows only its enabled commands, in array order; a
// position on the screen counts enabled commands only.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "core/record.h"

class cCmd : public DataRecord {
 public:
  cCmd();
  cCmd(std::int32_t enabled, std::string caption);
  void RegisterFields(int version) override;

  // The number of enabled commands.
  static int CountEnabled(std::span<const cCmd> cmds);
  // The index of the n-th enabled command (n from 0); 0 when there is none
  // (with a debug message).
  static int GetCmdNum(int n, std::span<const cCmd> cmds);

  std::int32_t m_bEnabled = 1;
  std::string m_strCaption;
};

// The longest enabled caption, in characters (0: the popup draws nothing).
int CommandPopupChars(std::span<const cCmd> cmds);
// The left edge that centres a command popup on centreX.
int CommandPopupLeft(int centreX, std::span<const cCmd> cmds);
