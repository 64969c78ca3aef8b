// Former name of pattern_frame.h, kept only while test files that include it
// are moved over to that name; new code includes pattern_frame.h.
#pragma once
#include "tests/support/pattern_frame.h"
namespace flow9 = patternframe;
