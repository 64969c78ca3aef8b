#include "progress/stage_adapters.h"

void StageRecordReplayPart::WriteForReplay(RecordFile& f) { m_working.WriteForReplay(f, m_asLoaded); }

void StageRecordReplayPart::Read(RecordFile& f) {
  m_pending = std::make_unique<StageRecord>();
  m_pending->Read(f);
}

void StageRecordReplayPart::Commit() {
  if (!m_pending) return;
  m_working = *m_pending;
  m_asLoaded = *m_pending;
  m_pending.reset();
}

void UseCharaDefForCarriedCharacters() {
  SetCarriedDefinitionFactory([] { return std::make_unique<CarriedCharaDef>(); });
}
