// The stage data model's side of the front end's records: the stage part of
// a replay file (the working stage with its as-loaded copy) and the
// character definition a carried character keeps.
#pragma once
#include <memory>

#include "progress/carried_definition.h"
#include "progress/replay.h"
#include "stagedata/chara_def.h"
#include "stagedata/stage_record.h"

// Writes the working stage with the element lists of the as-loaded copy;
// reads a stage into both (the as-loaded record becomes a copy).
class StageRecordReplayPart : public ReplayStagePart {
 public:
  StageRecordReplayPart(StageRecord& working, StageRecord& asLoaded) : m_working(working), m_asLoaded(asLoaded) {}
  void WriteForReplay(RecordFile& f) override;
  void Read(RecordFile& f) override;
  void Commit() override;

 private:
  StageRecord& m_working;
  StageRecord& m_asLoaded;
  std::unique_ptr<StageRecord> m_pending;
};

// A carried character's definition as a CharaDef body.
class CarriedCharaDef : public CarriedDefinition {
 public:
  std::unique_ptr<CarriedDefinition> Clone() const override { return std::make_unique<CarriedCharaDef>(*this); }
  void Read(RecordFile& f) override { m_def.Read(f); }
  void Write(RecordFile& f) override { m_def.Write(f); }

  CharaDef m_def;
};

// Start-up installs this, so progress files carry real character definitions.
void UseCharaDefForCarriedCharacters();
