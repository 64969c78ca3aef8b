// Former name of story_project.h, kept only while test files that include it
// are moved over to that name; new code includes story_project.h.
#pragma once
#include "tests/support/demo14_runs.h"
#include "tests/support/story_project.h"
namespace front16 = storyproject;
