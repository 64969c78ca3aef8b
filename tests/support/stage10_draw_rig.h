// Former name of stage_draw_rig.h, kept only while test files that include it
// are moved over to that name; new code includes stage_draw_rig.h.
#pragma once
#include "tests/support/stage_draw_rig.h"
namespace stage10test = stagedraw;
