#include "flow/flow_runtime.h"

#include <array>

#include "core/report.h"
#include "flow/arrangement.h"
#include "flow/conditions.h"
#include "flow/expression.h"
#include "flow/stage_flow_hooks.h"
#include "flow/stage_flow_hooks_adapters.h"
#include "flow/status.h"
#include "stagedata/flow.h"

namespace {

// Built-in handlers; a registration replaces them.
int NoOp(CommandContext&) { return 0; }

int StatusOperationBody(CommandContext& ctx) {
  return ApplyStatusOperation(ctx.Stage(), &ctx.Actor(), ctx.cmd, ctx.slot);
}

int RunCodeBody(CommandContext& ctx) { return ExecuteCode(ctx.Stage(), ctx.cmd.m_strCode, &ctx.Actor()); }

// The arrange command appends its parameters to the running flow's list.
int ArrangeBody(CommandContext& ctx) {
  if (ctx.flow) ctx.flow->m_Arrange.Append(ctx.cmd.m_vecParams);
  return 0;
}

struct Tables {
  std::array<CharaCommandFn, kFlowCmdKinds> step{};
  std::array<CharaCommandFn, kFlowCmdKinds> body{};
  Tables() {
    step[kFlowCmdNone] = NoOp;
    step[kFlowCmdWait] = NoOp;
    step[kFlowCmdLoop] = NoOp;
    step[kFlowCmdStatusOperation] = StatusOperationBody;
    step[kFlowCmdRunCode] = RunCodeBody;
    step[kFlowCmdArrange] = ArrangeBody;
    body[kFlowCmdStatusOperation] = StatusOperationBody;
    body[kFlowCmdRunCode] = RunCodeBody;
  }
};

Tables& GetTables() {
  static Tables t;
  return t;
}

bool IsLoopCommand(const FlowCommand& c) {
  return c.IsItemCommand() ? c.m_byKind == 24 : c.m_byKind == kFlowCmdLoop;
}

std::int32_t ParamOf(const FlowCommand& c, int n) {
  return n >= 0 && static_cast<std::size_t>(n) < c.m_vecParams.size() ? c.m_vecParams[static_cast<std::size_t>(n)] : 0;
}

}  // namespace

void RegisterCharaCommand(int kind, CharaCommandFn fn) {
  if (kind >= 0 && kind < kFlowCmdKinds) GetTables().step[static_cast<std::size_t>(kind)] = fn;
}

void RegisterCommandBody(int kind, CharaCommandFn fn) {
  if (kind >= 0 && kind < kFlowCmdKinds) GetTables().body[static_cast<std::size_t>(kind)] = fn;
}

CharaCommandFn GetCharaCommand(int kind) {
  return kind >= 0 && kind < kFlowCmdKinds ? GetTables().step[static_cast<std::size_t>(kind)] : nullptr;
}

CharaCommandFn GetCommandBody(int kind) {
  return kind >= 0 && kind < kFlowCmdKinds ? GetTables().body[static_cast<std::size_t>(kind)] : nullptr;
}

// --- CommandContext ---

std::int32_t CommandContext::Param(int n) const { return ParamOf(cmd, n); }
FlowActor& CommandContext::Actor() const { return engine.Actor(chara); }
FlowContext& CommandContext::Stage() const { return engine.Context(); }

void CommandContext::StoreResult(std::int32_t r) const {
  if (!slot) return;
  slot[0] = r;
  if (engine.Context().Switches().c981) slot[1] = 0;
}

// --- FlowState ---

FlowState::FlowState() : m_vecSwitchStarted(kFlowSwitchCount, 0) {}
FlowState::FlowState(const FlowState& o)
    : CharaFlowState(),
      m_vecFlow(o.m_vecFlow),
      m_vecSwitchStarted(o.m_vecSwitchStarted),
      m_EffectRunner(o.m_EffectRunner) {
  // The copy belongs to another character: it is bound to that character's
  // definitions the first time the engine looks at it.
}
FlowState::~FlowState() = default;

// --- Loop expansion ---

// The list is split into a finished part (no loop commands) and the rest,
// held reversed as a stack of indices into the original commands, so that a
// loop command always stands on top when it is expanded: its block is taken
// off and pushed back count times. Each step is the same as expanding the
// first loop of the whole list, and the work is linear in the size of the
// result.
void ExpandAllLoops(CheckedArray<FlowCommand>& commands) {
  bool any = false;
  for (const FlowCommand& c : commands)
    if (IsLoopCommand(c)) any = true;
  if (!any) return;
  std::vector<std::int32_t> done;
  std::vector<std::int32_t> rest(commands.size());
  for (std::size_t i = 0; i < commands.size(); ++i) rest[i] = static_cast<std::int32_t>(commands.size() - 1 - i);
  bool capped = false;
  while (!rest.empty()) {
    const std::int32_t top = rest.back();
    const FlowCommand& c = commands[static_cast<std::size_t>(top)];
    if (!IsLoopCommand(c)) {
      done.push_back(top);
      rest.pop_back();
      continue;
    }
    rest.pop_back();
    const std::int32_t count = ParamOf(c, 0);
    std::int32_t length = ParamOf(c, 1);
    const std::int64_t after = static_cast<std::int64_t>(rest.size());
    if (length > after) length = static_cast<std::int32_t>(after);
    if (length <= 0 || count <= 1) continue;
    const std::int64_t grown = static_cast<std::int64_t>(done.size() + rest.size()) +
                               static_cast<std::int64_t>(count - 1) * length;
    if (grown > kMaxExpandedCommands) {
      capped = true;
      continue;
    }
    const std::vector<std::int32_t> block(rest.end() - length, rest.end());
    for (std::int32_t k = 1; k < count; ++k) rest.insert(rest.end(), block.begin(), block.end());
  }
  if (capped) ReportPrintf("ループの展開を中止しました（%d コマンドを超えます）", kMaxExpandedCommands);
  CheckedArray<FlowCommand> out;
  out.reserve(done.size());
  for (std::int32_t i : done) out.push_back(commands[static_cast<std::size_t>(i)]);
  commands = std::move(out);
}
