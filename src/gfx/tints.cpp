// The colour-animation table of the fixed-function back-end: a character
// drawn with tint number t (1..DDTintCount) gets entry t's colour combined
// with its texels by entry t's colour operation (adding or subtracting). The
// shell's palette animation writes the table once per drawn frame, so every
// character with the same tint number flashes in step.
#include <array>
#include <cstdint>

#include "gfx/gfx.h"
#include "gfx/internal.h"

namespace {

struct TintEntry {
  DWORD argb = 0xFF000000u;
  int op = D3DTOP_ADD;
};
std::array<TintEntry, DDTintCount + 1> g_tints{};

}  // namespace

void DDSetTint(int t, DWORD argb, int colorOp) {
  if (t < 1 || t > DDTintCount) return;
  g_tints[static_cast<std::size_t>(t)] = {argb, colorOp};
}

void DDResetTints() { g_tints.fill({}); }

BOOL DDGetTint(int t, int pair[2]) {
  if (t < 1 || t > DDTintCount) return FALSE;
  const TintEntry& e = g_tints[static_cast<std::size_t>(t)];
  pair[0] = static_cast<int>(e.argb);
  pair[1] = e.op;
  return TRUE;
}
