// Former name of box_glyphs.h, kept only while test files that include it
// are moved over to that name; new code includes box_glyphs.h.
#pragma once
#include "tests/support/box_glyphs.h"

