/*
 * Loads a stage file at stage start, ignoring the mode argument.
 */
#include "shell/stand_ins.h"

#include "core/record.h"
#include "stagedata/stage_file.h"

namespace standin {

bool StartStageFile(const std::string& path, int mode) {
  (void)mode;
  // Only a loader result of exactly 1 counts as success.
  return LoadStageFile(path.c_str(), 0, nullptr, nullptr) == 1;
}

}  // namespace standin
