// The progress-record writes of the commands, kept apart from the flow
// headers (both name the unlimited-lives constant).
#include "flow/cmd_progress.h"

#include "frontend/progress_data.h"
#include "frontend/replay.h"

void WriteStageClearToProgress(ProgressData* p, const StageClearOutcome& o) {
  if (!p) return;
  p->m_strNextStage = o.nextFile;
  if (o.setMapPosition) {
    p->m_nMapX = o.mapX;
    p->m_nMapY = o.mapY;
  }
}

void SetStageMusicLoop(ProgressData* p, int loop) {
  if (p) p->m_nStageMusicLoop = loop;
}

void RecordReplayChoice(ReplayRecord* r, int index) {
  if (r) r->PushValue(index);
}
