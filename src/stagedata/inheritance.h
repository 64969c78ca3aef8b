// Template inheritance: the copy operation of each inheritance group of the
// three definition classes, in group order.
#pragma once
#include <array>

#include "stagedata/block_def.h"
#include "stagedata/chara_def.h"
#include "stagedata/item_def.h"

template <class T>
using InheritOp = void (*)(T& def, const T& tmpl);

extern const std::array<InheritOp<BlockDef>, BlockDef::kInheritGroups> BlockDefInheritTable;
extern const std::array<InheritOp<CharaDef>, CharaDef::kInheritGroups> CharaDefInheritTable;
extern const std::array<InheritOp<ItemDef>, ItemDef::kInheritGroups> ItemDefInheritTable;
