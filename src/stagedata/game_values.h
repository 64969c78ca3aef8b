// Values of the game that the stage, the flows and the player's progress
// share.
#pragma once
#include <cstdint>

// Lives of a play kind that does not count them: shown and kept as is.
inline constexpr std::int32_t kUnlimitedLives = 999999;
