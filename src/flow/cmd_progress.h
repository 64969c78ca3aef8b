// What the stage-clear and music commands write into the progress record.
#pragma once
#include "flow/cmd_env.h"

class ProgressData;

void WriteStageClearToProgress(ProgressData* p, const StageClearOutcome& o);
void SetStageMusicLoop(ProgressData* p, int loop);
