// The fixed vocabulary of the flow records: the command-kind tables with
// their parameter counts, the bounds of the shot pattern and trajectory
// parameters, a few name lists, and the mapping of a captured input
// direction to a movement direction.
#pragma once
#include <cstdint>
#include <span>

struct CommandKind {
  const char* name;
  std::int32_t paramCount;
};

struct ParamDescriptor {
  const char* name;
  std::int16_t minimum;
  std::int16_t maximum;
  std::int16_t defaultValue;
};

inline constexpr int kCharaCommandKindCount = 40;
inline constexpr int kItemCommandKindCount = 25;
inline constexpr int kTriggerKindCount = 27;

// Indexed by the kind of a chara command (item flag 0) / an item command.
std::span<const CommandKind> CharaCommandKinds();
std::span<const CommandKind> ItemCommandKinds();
// The parameter count of a command kind; 0 for a kind outside the table.
int CommandParamCount(int itemFlag, int kind);

// Entry 3 x pattern + i: shot parameter i of a shot pattern (18 entries).
std::span<const ParamDescriptor> ShotPatternParams();
// Entry 3 x trajectory + i: trajectory parameter i (30 entries).
std::span<const ParamDescriptor> TrajectoryParams();

// The replay version outside replay playback: a replay's own version word
// is 0 or more (a file whose word reads as more than this build's data
// version is refused), and 0 is the oldest of all.
inline constexpr int kNotReplaying = -1;

// The movement direction (0..11 of the direction list) for the input
// direction captured when a flow started (0 none, 1..8 the eight
// directions, 9 a slot without a direction). replayVersion is the data
// version of the replay being played back, or kNotReplaying.
int DirectionFromInput(int input, int keepNeutral, int facing, int replayVersion);
