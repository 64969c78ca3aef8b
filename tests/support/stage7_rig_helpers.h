// Former name of engine_rig_moves.h, kept only while test files that include it
// are moved over to that name; new code includes engine_rig_moves.h.
#pragma once
#include "tests/support/engine_rig_moves.h"

