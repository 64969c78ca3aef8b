/*
 * Starts one stage file: resets the progress, reads the file into the loaded-stage and hero
 * records, sets stage and area to 1, sets the lives, and points the progress at the path the
 * loader stored. A path that is too long returns false before anything changes.
 */
#include "frontend/stage_start.h"

#include "core/paths.h"
#include "progress/progress_data.h"
#include "project/system_data.h"
#include "stagedata/game_values.h"
#include "stagedata/stage_context.h"
#include "stagedata/stage_file.h"

bool StartStageFile(const std::string& path, int mode, ProgressData& progress, const SystemData& sys,
                    bool startStage) {
  if (path.size() > kMaxPathBytes) return false;
  ResetProgress(progress, sys.m_nChallengeCount);
  // The loader must return exactly 1; when it does not, the progress has already been reset.
  if (LoadStageFile(path.c_str(), mode, &LoadedStage(), &HeroDefinition()) != 1) return false;
  progress.m_nStageNo = 1;
  progress.m_nArea = 1;
  const bool unlimited = sys.m_vecUnlimitedLives.Count() > kPlayFree && sys.m_vecUnlimitedLives.At(kPlayFree);
  // A start-up stage always plays with unlimited lives.
  if (startStage || unlimited) {
    progress.m_nLivesAtEntry = progress.m_nLives = kUnlimitedLives;
  } else {
    progress.m_nLivesAtEntry = sys.m_vecStartLives.Count() > kPlayFree ? sys.m_vecStartLives.At(kPlayFree) : 0;
    progress.m_nLives = progress.m_nLivesAtEntry - 1;
  }
  // The loader made the path of the file it read relative to the working folder.
  progress.SetCurrentStage(g_strStageFile.c_str(), 0, 0, 0);
  return true;
}
