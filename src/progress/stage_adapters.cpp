/*
 * Adapts the stage record to a replay's stage part: reads go into the working record behind a
 * saved copy, and the destructor restores that copy unless Commit kept the read.
 */
#include "progress/stage_adapters.h"

void StageRecordReplayPart::WriteForReplay(RecordFile& f) { m_working.WriteForReplay(f, m_asLoaded); }

StageRecordReplayPart::~StageRecordReplayPart() {
  if (m_before) m_working = *m_before;
}

void StageRecordReplayPart::Read(RecordFile& f) {
  // Only the first read saves the copy, so later reads still roll back to the original.
  if (!m_before) m_before = std::make_unique<StageRecord>(m_working);
  m_working.Read(f);
}

void StageRecordReplayPart::Commit() {
  if (!m_before) return;
  m_asLoaded = m_working;
  m_before.reset();
}

void UseCharaDefForCarriedCharacters() {
  SetCarriedDefinitionFactory([] { return std::make_unique<CarriedCharaDef>(); });
}
