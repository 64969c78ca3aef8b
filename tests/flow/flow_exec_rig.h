// Helpers of the executor and item command tests: flows and commands built
// in code, scripted input histories, and a guard that puts the command
// tables back after a test replaced some handlers.
#pragma once
#include <array>
#include <map>
#include <string>
#include <vector>

#include "flow/flow_runtime.h"
#include "flow/stage_flow_hooks.h"
#include "stagedata/flow.h"

namespace flowrig {

// Runs per pattern as the input device keeps them (newest first); a new run
// begins when a pattern's state changes.
class ScriptedKeys : public KeyInputSource, public KeyHistories {
 public:
  enum : int { L = 1, R = 2, U = 4, D = 8 };
  void Frame(int dir, int buttons = 0) {
    static constexpr int kDirCodes[9] = {0, L, R, U, D, U | L, D | L, U | R, D | R};
    for (int p = 0; p < kKeyPatterns; ++p) {
      int state;
      if (p < 9) state = dir == kDirCodes[p];
      else if (p == 9) state = dir != 0;
      else if (p == 10) state = buttons == 0;
      else state = (buttons & (1 << (p - 11))) != 0;
      auto& h = m_runs[static_cast<std::size_t>(p)];
      if (state != h[0].active) {
        for (int i = kKeyHistoryRuns - 1; i > 0; --i) h[static_cast<std::size_t>(i)] = h[static_cast<std::size_t>(i - 1)];
        h[0] = {state, 1};
      } else {
        ++h[0].frames;
      }
    }
  }
  KeyRun Run(int pattern, int index) const override {
    if (pattern < 0 || pattern >= kKeyPatterns || index < 0 || index >= kKeyHistoryRuns) return {};
    return m_runs[static_cast<std::size_t>(pattern)][static_cast<std::size_t>(index)];
  }
  const KeyHistories* Device(int) const override { return this; }

 private:
  std::array<std::array<KeyRun, kKeyHistoryRuns>, kKeyPatterns> m_runs{};
};

// A chara command (kind, use time in tenths, parallel flag, parameters).
inline FlowCommand Cmd(int kind, int time = 0, int parallel = 0, std::vector<std::int32_t> params = {}) {
  FlowCommand c;
  c.m_byKind = static_cast<std::uint8_t>(kind);
  c.m_sUseTime = static_cast<std::int16_t>(time);
  c.m_byZeroUseTime = static_cast<std::uint8_t>(parallel);
  c.m_vecParams.assign(params.begin(), params.end());
  return c;
}

inline FlowCommand ItemCmd(int kind, std::vector<std::int32_t> params = {}) {
  FlowCommand c = Cmd(kind, 0, 0, std::move(params));
  c.m_byItemFlag = 1;
  return c;
}

inline FlowDef Def(int trigger, std::vector<FlowCommand> cmds, const std::string& name = "", int sw = 0, int group = 0) {
  FlowDef d;
  d.m_strName = name;
  d.m_byTrigger = static_cast<std::uint8_t>(trigger);
  d.m_bySwitch = static_cast<std::uint8_t>(sw);
  d.m_byGroup = static_cast<std::uint8_t>(group);
  for (auto& c : cmds) d.m_vecCommands.push_back(c);
  return d;
}

// The 25 parameters of a status operation: left (kind, scope, index,
// subject, selector, flow var), operator, right constant.
inline std::vector<std::int32_t> StatusOp(int leftKind, int subject, int selector, int index, int op, int value,
                                          int flowVar = 1) {
  std::vector<std::int32_t> p(25, 0);
  p[0] = leftKind;
  p[2] = index;
  p[3] = subject;
  p[4] = selector;
  p[5] = flowVar;
  p[6] = op;
  p[7] = 0;
  p[8] = value;
  return p;
}

// Saves the command tables and puts them back on destruction.
class TableGuard {
 public:
  TableGuard() {
    for (int k = 0; k < kFlowCmdKinds; ++k) {
      m_step[static_cast<std::size_t>(k)] = GetCharaCommand(k);
      m_body[static_cast<std::size_t>(k)] = GetCommandBody(k);
    }
  }
  ~TableGuard() {
    for (int k = 0; k < kFlowCmdKinds; ++k) {
      RegisterCharaCommand(k, m_step[static_cast<std::size_t>(k)]);
      RegisterCommandBody(k, m_body[static_cast<std::size_t>(k)]);
    }
  }

 private:
  std::array<CharaCommandFn, kFlowCmdKinds> m_step{};
  std::array<CharaCommandFn, kFlowCmdKinds> m_body{};
};

}  // namespace flowrig
