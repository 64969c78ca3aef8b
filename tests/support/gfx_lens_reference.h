// One point of the magnifying lens, computed on its own: the reference the
// drawing's row-at-a-time lens (gfx_detail::LensRow) is compared against.
#pragma once

#include <cmath>
#include <cstdint>

#include "gfx/route_rows.h"

namespace testkit {

// The source offset of the lens point (i, j) for magnification m and the
// squared lens depth KK, in x87 extended precision: far when the source
// point lies beyond any surface.
inline gfx_detail::LensPoint LensPointAt(std::int64_t i, std::int64_t j, int m, long double KK) {
  gfx_detail::LensPoint p;
  p.ro = i;
  p.co = j;
  const long double dd = sqrtl(KK - (long double)(i * i) - (long double)(j * j));
  if (dd != 0) {
    const long double rv = (long double)i * m / dd + 0.5L, cv = (long double)j * m / dd + 0.5L;
    if (fabsl(rv) > 1e9L || fabsl(cv) > 1e9L) {
      p.far = true;
      return p;
    }
    p.ro = std::int64_t(rv);  // truncation toward zero
    p.co = std::int64_t(cv);
  }
  return p;
}

}  // namespace testkit
