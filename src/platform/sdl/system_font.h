// The desktop's user-interface font, as the system report names it.
#pragma once
#include <string>

namespace platform {

struct SystemFontInfo {
  std::string face;  // UTF-8 family name
  int width = 0;
  int height = 0;              // negative: character height in pixels
  unsigned pitchAndFamily = 0; // variable pitch, Swiss family for a sans-serif face
};

// The face fontconfig chooses for "sans-serif" (the font the desktop's
// icon titles use on most desktops).
SystemFontInfo QuerySystemFont();

}  // namespace platform
