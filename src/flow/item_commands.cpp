// The take commands of items: the 25-entry item command table, the
// flow-changing command and the run of an item's list on the hero.
#include "core/report.h"
#include "flow/stage_flow_hooks.h"
#include "flow/status.h"
#include "project/system_data.h"
#include "stage/hero.h"
#include "stage/item_object.h"

namespace {

enum ItemCmdKind {
  kItemCmdNone = 0, kItemCmdChangeFlow = 1, kItemCmdStageClear = 2, kItemCmdGameWait = 3, kItemCmdMessage = 4,
  kItemCmdWarp = 5, kItemCmdStatusOperation = 7, kItemCmdArrange = 23, kItemCmdLoop = 24
};

std::int32_t ParamOf(const FlowCommand& c, int n) {
  return n >= 0 && static_cast<std::size_t>(n) < c.m_vecParams.size() ? c.m_vecParams[static_cast<std::size_t>(n)] : 0;
}

}  // namespace

int StageFlowEngine::BeginItemCommands(Hero& hero, ItemObject& item) {
  if (m_nDepth + 1 > kMaxNestedRuns) {
    // An item that gets itself (or a cycle of items) would never end.
    ReportPrintf("アイテムの実行の入れ子が深すぎます（%d）", m_nDepth + 1);
    return 0;
  }
  ++m_nDepth;
  ItemRun& run = m_lstItemRuns.emplace_back();
  run.saved = m_exec;
  run.item = &item;
  run.slot = {item.m_nFlowVar1, item.m_nFlowVar2};
  m_exec.itemMessageFlag = 0;
  m_exec.resultSlot = run.slot.data();
  ExpandAllLoops(item.m_Def.m_vecTakeCommands);
  return 1;
}

void StageFlowEngine::EndItemCommands(Hero&, ItemObject& item) {
  if (m_lstItemRuns.empty()) return;
  ItemRun& run = m_lstItemRuns.back();
  if (run.item == &item) {
    item.m_nFlowVar1 = run.slot[0];
    item.m_nFlowVar2 = run.slot[1];
  }
  m_exec = run.saved;
  m_lstItemRuns.pop_back();
  --m_nDepth;
}

int StageFlowEngine::RunItemCommand(Hero& hero, ItemObject& item, const FlowCommand& given) {
  // Arrangements change the command the item holds, so that they stay for
  // its later takes (the command given is normally that element of the
  // item's list; a command from elsewhere is changed as a copy).
  FlowCommand* stored = nullptr;
  for (FlowCommand& c : item.m_Def.m_vecTakeCommands)
    if (&c == &given) stored = &c;
  FlowCommand cmd = given;
  if (cmd.m_byKind != kItemCmdArrange) {
    if (!hero.m_ItemArrange.empty()) {
      ArrangementList list;
      for (const auto& e : hero.m_ItemArrange) list.Append(CheckedArray<std::int32_t>(e.begin(), e.end()));
      ApplyArrangements(Context(), list, stored ? *stored : cmd, &Actor(hero));
      if (stored) cmd = *stored;
    }
    hero.m_ItemArrange.clear();
  }
  // The command runs as a copy: it may change the item's list while it runs.
  return RunItemCommandEntry(hero, cmd);
}

int StageFlowEngine::RunItemCommandEntry(Hero& hero, FlowCommand& cmd) {
  const int type = cmd.m_byKind;
  if (type < 0 || type >= kItemCmdKinds) return 0;
  switch (type) {
    case kItemCmdNone:
    case kItemCmdLoop:
      return 0;
    case kItemCmdChangeFlow:
      ItemCmdChangeFlow(hero, cmd, 0);
      return 0;
    case kItemCmdArrange:
      hero.m_ItemArrange.emplace_back(cmd.m_vecParams.begin(), cmd.m_vecParams.end());
      return 0;
    case kItemCmdStatusOperation:
      ApplyStatusOperation(Context(), &Actor(hero), cmd, m_exec.resultSlot);
      return 0;
    default: break;
  }
  const int charaKind = type + kItemToCharaKind;
  CharaCommandFn body = GetCommandBody(charaKind);
  if (!body) body = GetCharaCommand(charaKind);
  CommandContext ctx{*this, hero, nullptr, nullptr, cmd, m_exec.resultSlot};
  ctx.isItem = 1;
  switch (type) {
    case kItemCmdStageClear:
      if (body) body(ctx);
      // The stage ends: the rest of the list does not run.
      return 1;
    case kItemCmdMessage:
      ctx.messageFlag = m_exec.itemMessageFlag;
      if (body) body(ctx);
      m_exec.itemMessageFlag = 1;
      return 0;
    case kItemCmdWarp: {
      const int r = body ? body(ctx) : 0;
      if (ParamOf(cmd, 0) != 0 && m_exec.resultSlot) {
        m_exec.resultSlot[0] = r ? 1 : 2;
        if (m_view.Sys().m_bCompat981) m_exec.resultSlot[1] = 0;
      }
      return 0;
    }
    default:
      if (body) body(ctx);
      return 0;
  }
}

int StageFlowEngine::ItemCmdChangeFlow(Chara& c, const FlowCommand& cmd, int pending) {
  if (pending == 0 && c.IsHero() && &c == m_view.PlayingHero() && (m_exec.chara == &c || InPass(c))) {
    // The hero's own flows are running: the change waits for the end of its pass.
    static_cast<Hero&>(c).m_PendingItemCmds.push_back(cmd);
    return 0;
  }
  const int mode = ParamOf(cmd, 0);
  const int group = static_cast<std::uint8_t>(ParamOf(cmd, 1));
  switch (mode) {
    case 0: return BuildFlows(c, cmd.m_vecFlows, 1, -1);
    case 1: {
      const int first = RemoveFlowGroup(c, group);
      BuildFlows(c, cmd.m_vecFlows, 1, first < 0 ? -1 : first);
      return mode - 2;
    }
    case 2: return RemoveFlowGroup(c, group);
    default: return mode - 2;
  }
}
