// Starting one stage file outside the world map (free play, the stage-file
// request, the start stage): the live progress begins afresh and the stage
// is read into the working and as-loaded stage records.
#pragma once
#include <string>

class ProgressData;
class SystemData;

// mode 1 takes the newest numbered file of the name. startStage: the stage
// given at start-up (unlimited lives). False when the stage did not load.
bool StartStageFile(const std::string& path, int mode, ProgressData& progress, const SystemData& sys,
                    bool startStage);
