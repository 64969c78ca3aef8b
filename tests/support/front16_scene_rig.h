// Former name of front_scene_rig.h, kept only while test files that include it
// are moved over to that name; new code includes front_scene_rig.h.
#pragma once
#include "tests/support/front_scene_rig.h"
namespace front16 = frontscene;
