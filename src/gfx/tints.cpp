// The colour-animation tints of the fixed-function back-end: a character
// drawn with tint number t gets a pulsing colour added to its texels. The
// table is recomputed once per presented frame, so every character with the
// same tint number flashes in step.
#include "gfx/gfx.h"
#include "gfx/internal.h"

#include <array>
#include <cstdint>

namespace {

// Base colours of the tints 1..DDTintCount (0xRRGGBB).
constexpr std::array<std::uint32_t, DDTintCount> kTintColours = {
    0xFFFFFF,  // 1 white
    0xFF4040,  // 2 red
    0x40FF40,  // 3 green
    0x4080FF,  // 4 blue
    0xFFFF40,  // 5 yellow
    0x40FFFF,  // 6 cyan
    0xFF40FF,  // 7 magenta
    0xFF8000,  // 8 orange
};
// One pulse rises and falls over this many frames.
constexpr unsigned kPulseFrames = 16;

unsigned g_tintFrame = 0;

}  // namespace

int DDTintLevel(unsigned frame) {
  // A triangle wave 0 -> 255 -> 0: (k * 255) / half on the way up, mirrored down.
  const unsigned half = kPulseFrames / 2;
  const unsigned k = frame % kPulseFrames;
  const unsigned up = k <= half ? k : kPulseFrames - k;
  return static_cast<int>(up * 255 / half);
}

void DDAnimateTints() { ++g_tintFrame; }

BOOL DDGetTint(int t, int pair[2]) {
  if (t < 1 || t > DDTintCount) return FALSE;
  const std::uint32_t c = kTintColours[static_cast<std::size_t>(t - 1)];
  const auto level = static_cast<std::uint32_t>(DDTintLevel(g_tintFrame));
  const std::uint32_t r = ((c >> 16) & 0xFF) * level / 255;
  const std::uint32_t g = ((c >> 8) & 0xFF) * level / 255;
  const std::uint32_t b = (c & 0xFF) * level / 255;
  pair[0] = static_cast<int>(0xFF000000u | (r << 16) | (g << 8) | b);
  pair[1] = D3DTOP_ADD;
  return TRUE;
}
