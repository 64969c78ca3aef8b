// Former name of player_runs.h, kept only while test files that include it
// are moved over to that name; new code includes player_runs.h.
#pragma once
#include "tests/support/player_runs.h"
namespace demo14 = e2e;
