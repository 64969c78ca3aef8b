// Former name of room_project.h, kept only while test files that include it
// are moved over to that name; new code includes room_project.h.
#pragma once
#include "tests/support/demo14_runs.h"
#include "tests/support/room_project.h"
namespace life22 = roomproject;
