// Parameter arrangement: the arrange command lets a flow (or an item's
// command list) change one parameter of the next command with a value
// taken from a variable. The table of arrangeable parameters is built once;
// each row knows the field it reads and writes and its bounds.
#pragma once
#include <array>
#include <cstdint>
#include <list>
#include <vector>

#include "core/checked.h"
#include "flow/flow_context.h"

class FlowCommand;

// Arrangement entry: [0] command type (item commands: item type + 15),
// [1] parameter number (row), [2] operator (0 set .. 6 percent),
// [3] value source (0 common, 1 stage, 2 character variable, 3 flow
// variable), [4] variable index (flow variable: 1 fA, 2 fB).
struct ArrangementList {
  std::int32_t m_nReserved = 0;
  std::list<CheckedArray<std::int32_t>> m_lstEntries;

  void Append(const CheckedArray<std::int32_t>& params) { m_lstEntries.push_back(params); }
  void Clear() { m_lstEntries.clear(); }
  bool Empty() const { return m_lstEntries.empty(); }
};

// Which list a row's new value must index (the value must be below its size).
enum class ArrangeCheck : std::int32_t {
  None,
  Sound,
  Effect,
  CharaEffect,
  ScreenEffect,
  Picture,
  Music,
  Graphic,      // anime sets when parameter 0 is 4, else below 120
  ShotItem,     // the shot block's item palette (1 common, 2 stage)
  SummonBlock,  // the shot block's summon palette (0 common, 1 stage)
  SummonChara,
  SummonItem,
  ItemGet,      // parameter 0: 0 common, 1 stage palette items
  StatusLeft,   // the left variable index of a status operation
  StatusRight,  // the right variable index
};

// Where a row's bounds come from: its own, or the shot block's formation
// (pattern) or move type (trajectory) description i.
enum class ArrangeBounds : std::int32_t { Own, Pattern, Trajectory };

struct ActionParamDesc {
  using Locator = ValueRef (*)(FlowCommand&);

  const char* label = "";
  std::int32_t lower = 0;
  std::int32_t upper = 0;
  // The field: a locator, or (locator null) parameter `param` of the command.
  Locator locate = nullptr;
  std::int32_t param = 0;
  ArrangeBounds bounds = ArrangeBounds::Own;
  std::int32_t boundsIndex = 0;
  ArrangeCheck check = ArrangeCheck::None;

  void Set(const char* l, std::int32_t lo, std::int32_t hi) {
    label = l;
    lower = lo;
    upper = hi;
  }
  // The field in the command; invalid when the command lacks the block.
  ValueRef Field(FlowCommand& command) const;
};

using ActionParamTable = std::array<std::vector<ActionParamDesc>, 40>;

// The table, built on first use (start-up calls BuildActionParamTable so
// that it exists before any data is loaded). Read-only afterwards.
const ActionParamTable& GetActionParamTable();
void BuildActionParamTable();

// Applies one entry to the command (dropped silently when the type does not
// match, the row or the command's block is missing, the source index is out
// of range or the new value fails its range check). The change is made to
// the command record itself and stays for later runs.
void ApplyParamChange(FlowContext& ctx, FlowCommand& command, CheckedArray<std::int32_t>& entry,
                      FlowActor* chara);
// Applies every entry of the list in order; the caller then empties it.
void ApplyArrangements(FlowContext& ctx, ArrangementList& list, FlowCommand& command, FlowActor* chara);
