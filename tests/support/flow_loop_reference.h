// The loop expansion as the data model states it, one loop at a time: the
// reference the player's single-pass expansion (ExpandAllLoops) is compared
// against.
#pragma once

#include <cstdint>

#include "core/report.h"
#include "flow/flow_runtime.h"
#include "stagedata/flow.h"

namespace testkit {

// Expands the first loop command of the list (chara type 39, or item type
// 24 for item commands): the block after it is present count times, and the
// loop command disappears. 1 when a loop command was found, 0 when none is
// left. When the copies would make the list longer than kMaxExpandedCommands
// the loop command is removed without copying (its block stays once) and a
// report line says so.
inline int ExpandFirstLoop(CheckedArray<FlowCommand>& commands) {
  auto isLoop = [](const FlowCommand& c) { return c.IsItemCommand() ? c.m_byKind == 24 : c.m_byKind == kFlowCmdLoop; };
  auto param = [](const FlowCommand& c, int n) -> std::int32_t {
    return n >= 0 && static_cast<std::size_t>(n) < c.m_vecParams.size() ? c.m_vecParams[static_cast<std::size_t>(n)]
                                                                         : 0;
  };
  const int n = commands.Count();
  int k = 0;
  while (k < n && !isLoop(commands[static_cast<std::size_t>(k)])) ++k;
  if (k == n) return 0;
  const std::int32_t count = param(commands[static_cast<std::size_t>(k)], 0);
  std::int32_t length = param(commands[static_cast<std::size_t>(k)], 1);
  const int after = n - k - 1;
  if (length > after) length = after;
  if (length > 0 && count > 1) {
    const std::int64_t grown = static_cast<std::int64_t>(n) + static_cast<std::int64_t>(count - 1) * length;
    if (grown > kMaxExpandedCommands) {
      ReportPrintf("ループの展開を中止しました（%d 回 x %d コマンド）\n", count, length);
    } else {
      CheckedArray<FlowCommand> block(commands.begin() + k + 1, commands.begin() + k + 1 + length);
      for (std::int32_t c = 1; c < count; ++c) commands.insert(commands.begin() + k + 1, block.begin(), block.end());
    }
  }
  commands.erase(commands.begin() + k);
  return 1;
}

}  // namespace testkit
