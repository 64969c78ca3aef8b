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
// reads a stage into the working record (so that its templates and palette
// checks resolve against the palettes being read, as for a stage file) and
// makes the as-loaded record a copy of it. A read that is not committed
// (a damaged file) leaves the working record as it was before.
class StageRecordReplayPart : public ReplayStagePart {
 public:
  StageRecordReplayPart(StageRecord& working, StageRecord& asLoaded) : m_working(working), m_asLoaded(asLoaded) {}
  ~StageRecordReplayPart() override;
  StageRecordReplayPart(const StageRecordReplayPart&) = delete;
  StageRecordReplayPart& operator=(const StageRecordReplayPart&) = delete;
  void WriteForReplay(RecordFile& f) override;
  void Read(RecordFile& f) override;
  void Commit() override;

 private:
  StageRecord& m_working;
  StageRecord& m_asLoaded;
  // The working record before the read, put back unless the read is committed.
  std::unique_ptr<StageRecord> m_before;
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
