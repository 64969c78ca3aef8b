/*
 * Asks fontconfig which family and pixel size it picks for "sans-serif" and returns them in a
 * SystemFontInfo. The info starts as a 12-pixel, variable-pitch Swiss default, and any step that
 * fails leaves those defaults in place.
 */
#include "platform/sdl/system_font.h"

#include <fontconfig/fontconfig.h>

#include <cmath>

namespace platform {

SystemFontInfo QuerySystemFont() {
  SystemFontInfo info;
  info.height = -12;
  info.pitchAndFamily = 0x22;  // variable pitch, Swiss
  // The process-wide configuration, which the font lookup uses as well: it is
  // read once per run.
  if (FcInit() != FcTrue) return info;
  FcConfig* config = FcConfigGetCurrent();
  if (!config) return info;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
  if (pattern) {
    // Both substitutions must run before the match: the configuration's aliases and the defaults,
    // such as a pixel size worked out from size and dpi, fill the pattern first.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    if (match) {
      FcChar8* family = nullptr;
      if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch && family) {
        // The string is copied here because `family` points into `match`, which is destroyed
        // below.
        info.face = reinterpret_cast<const char*>(family);
      }
      double pixels = 0;
      if (FcPatternGetDouble(match, FC_PIXEL_SIZE, 0, &pixels) == FcResultMatch && pixels > 0) {
        // A size of 13.33 pixels rounds to 13 and is stored as -13, the character height.
        info.height = -static_cast<int>(std::lround(pixels));
      }
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
  }
  return info;
}

}  // namespace platform
