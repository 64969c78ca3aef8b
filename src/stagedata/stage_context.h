// The process-wide stage data: the working stage record, the as-loaded
// copy, the common palette, the global hero definition, and the flags the
// readers consult. Template inheritance and validation always look at the
// common palette and the working record's palette, also while a record is
// being read into another object.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "core/checked.h"

class BlockDef;
class CharaDef;
class ItemDef;
class StageRecord;
class CommonPaletteData;

StageRecord& WorkingStage();
StageRecord& LoadedStage();
CommonPaletteData& CommonPalette();
// The hero definition handed out by a stage load (the stage start copies it).
CharaDef& HeroDefinition();

// Palette lists by template kind: 1 the common palette, 2 the working stage
// record's palette; null for other kinds.
CheckedArray<BlockDef>* BlockPaletteOf(int templateKind);
CheckedArray<CharaDef>* CharaPaletteOf(int templateKind);
CheckedArray<ItemDef>* ItemPaletteOf(int templateKind);

// 1 while the program runs a test play started by the editor (set by the shell).
extern std::atomic<std::int32_t> g_bTestPlay;
// 1 when the project keeps test-play-only flows outside test play (system data).
extern std::atomic<std::int32_t> g_bKeepTestPlayFlows;
// True when the readers keep flows marked for test play only.
bool KeepTestPlayOnlyFlows();

// The path (made relative) of the file the current stage came from. Game thread.
extern std::string g_strStageFile;
