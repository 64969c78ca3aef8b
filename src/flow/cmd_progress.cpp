// The progress-record writes of the commands, kept apart from the flow
// headers (both name the unlimited-lives constant).
#include "flow/cmd_progress.h"

#include "progress/progress_data.h"

void WriteStageClearToProgress(ProgressData* p, const StageClearOutcome& o) {
  if (!p) return;
  // The destination the stage end follows: an area number (0 = none) or,
  // cleared by file name, the current area and the file's base name.
  p->m_nNextArea = o.nextStage;
  p->m_strNextStage = o.nextFile;
  if (o.setMapPosition) {
    p->m_nMapX = o.mapX;
    p->m_nMapY = o.mapY;
    // The position set here stands: the map does not step the hero back.
    p->m_nReturning = 0;
  }
  p->m_nNextEntryPending = o.setStart ? 1 : 0;
  if (o.setStart) {
    p->m_nNextEntryX = o.startX;
    p->m_nNextEntryY = o.startY;
    p->m_nNextEntryFacing = o.startFacing;
  }
  // The command's own flag says whether the replay of this play counts as
  // a cleared one.
  p->m_nClearCommand = o.furtherFlag;
}

void SetStageMusicLoop(ProgressData* p, int loop) {
  if (p) p->m_nStageMusicLoop = loop;
}
