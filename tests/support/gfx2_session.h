// Former name of screen_session.h, kept only while test files that include it
// are moved over to that name; new code includes screen_session.h.
#pragma once
#include "tests/support/screen_session.h"
namespace gfxtest {
using Mode2 = ScreenMode;
using Gfx2Session = ScreenSession;
inline std::vector<ScreenMode> AllModes2() { return AllScreenModes(); }
}  // namespace gfxtest
