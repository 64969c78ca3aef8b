// What the stage-clear and music commands write into the progress record.
#pragma once
#include "flow/cmd_env.h"

class ProgressData;
class ReplayRecord;

void WriteStageClearToProgress(ProgressData* p, const StageClearOutcome& o);
void SetStageMusicLoop(ProgressData* p, int loop);
// Appends the index of a choice made to the replay being recorded.
void RecordReplayChoice(ReplayRecord* r, int index);
