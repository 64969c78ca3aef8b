// Stage data for tests: a stub of the project database's list sizes, record
// bodies to and from memory, a reset of the stage globals, and a small but
// real stage (a floor, the hero, an enemy with a template and flows, an
// item with a take command) written with the project's own writers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/record.h"
#include "stagedata/database_sizes.h"

class StageRecord;

namespace testkit {

// Every list 10 entries long unless set otherwise; sword types have frames.
class StubDatabaseSizes : public DatabaseSizes {
 public:
  int anime = 10, animeSet = 10, charaBitmap = 10, swordType = 10, effect = 10, charaEffect = 10,
      screenEffect = 10, picture = 10, sound = 10, bgm = 10;
  std::vector<std::vector<int>> swordFrames;  // per sword type, frame times

  int AnimeCount() const override { return anime; }
  int AnimeSetCount() const override { return animeSet; }
  int CharaBitmapCount() const override { return charaBitmap; }
  int SwordTypeCount() const override { return swordType; }
  int SwordFrameCount(int t) const override {
    return (t >= 0 && t < static_cast<int>(swordFrames.size())) ? static_cast<int>(swordFrames[static_cast<std::size_t>(t)].size()) : 0;
  }
  int SwordFrameTime(int t, int i) const override { return swordFrames[static_cast<std::size_t>(t)][static_cast<std::size_t>(i)]; }
  int EffectCount() const override { return effect; }
  int CharaEffectCount() const override { return charaEffect; }
  int ScreenEffectCount() const override { return screenEffect; }
  int PictureCount() const override { return picture; }
  int SoundCount() const override { return sound; }
  int BgmCount() const override { return bgm; }
};

// Resets the stage globals: versions, stripping, test-play flags, the
// working and as-loaded records, the common palette, the hero definition,
// and installs the stub (reset to its defaults).
StubDatabaseSizes& ResetStageGlobals();

// A record's body (no version word) as its Write gives it, under the
// current g_nDataVersion.
std::vector<std::uint8_t> BodyBytes(DataRecord& record);
// Reads a body written for file version `version` into record; false when
// the reader refused it.
bool ReadBody(DataRecord& record, const std::vector<std::uint8_t>& bytes, int version);

// The demo stage: 40 x 15, a floor of block palette entry 1 along row 14,
// the hero at (2, 12), an enemy at (20, 12) inheriting HP (30) and flows
// from stage chara-palette entry 1, an item with a sound take command.
StageRecord MakeDemoStage();
// Saves a stage record as a stage file (version word, body, trailer); it
// becomes the working record first, which the writer validates against.
bool SaveStage(StageRecord& stage, const std::string& path);

}  // namespace testkit
