// Random numbers of the game: the classic linear congruential generator with
// one state per thread, so the game thread's draws follow from its seed alone
// and a replay draws the same numbers.
#pragma once
#include <cstdint>

// Sets the calling thread's state (every thread starts with state 1).
void SeedRand(std::uint32_t seed);
// The next number of the calling thread's generator, 0..32767.
std::int32_t NextRand();
// The calling thread's state, to save and restore around foreign draws.
std::uint32_t GetRandState();
void SetRandState(std::uint32_t state);

// A number between a and b inclusive, in either order: low + r mod (high - low + 1).
// The span is computed in 64 bits, so every pair of ints is allowed.
std::int32_t RandRange(std::int32_t a, std::int32_t b);
