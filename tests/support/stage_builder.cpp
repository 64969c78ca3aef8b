/*
 * Builds stage data for tests on top of the project's global stage state. ResetStageGlobals puts
 * back the versions, flags, working and as-loaded records, palettes and the stub of database
 * sizes. BodyBytes and ReadBody move a record body through an in-memory record file under those
 * globals. MakeDemoStage assembles a small stage in memory, and SaveStage writes a stage by way of
 * the working record. Because the writers and readers read the globals, a reset before them gives
 * each test the same starting point.
 */
#include "tests/support/stage_builder.h"

#include "stagedata/common_palette.h"
#include "stagedata/stage_context.h"
#include "stagedata/stage_file.h"
#include "stagedata/stage_record.h"

namespace testkit {

StubDatabaseSizes& ResetStageGlobals() {
  // The stub is static so that the pointer SetDatabaseSizes keeps stays valid across calls;
  // assigning a fresh value each time resets any sizes or sword frames an earlier test set.
  static StubDatabaseSizes stub;
  stub = StubDatabaseSizes();
  SetDatabaseSizes(&stub);
  g_nDataVersion = RecordVersion;
  g_nFileVersion = RecordVersion;
  g_bNewerFile = 0;
  g_bStripCr = 1;
  g_bTestPlay = 0;
  g_bKeepTestPlayFlows = 0;
  g_strStageFile.clear();
  SetStageLoadPump({});
  WorkingStage().SetDefaults();
  LoadedStage().SetDefaults();
  CommonPalette() = CommonPaletteData();
  HeroDefinition() = CharaDef();
  return stub;
}

std::vector<std::uint8_t> BodyBytes(DataRecord& record) {
  auto f = RecordFile::ForWriting("memory");
  record.Write(*f);
  return f->Bytes();
}

bool ReadBody(DataRecord& record, const std::vector<std::uint8_t>& bytes, int version) {
  // The reader follows g_nFileVersion, so it is switched to the requested version for this read
  // only and put back afterwards.
  const int previous = g_nFileVersion;
  g_nFileVersion = version;
  auto f = RecordFile::FromBytes(bytes, "memory");
  record.Read(*f);
  // A body counts as read only when the file stayed good and every byte was used; a body with
  // trailing bytes is refused too.
  const bool ok = f->Ok() && f->Remaining() == 0;
  g_nFileVersion = previous;
  return ok;
}

StageRecord MakeDemoStage() {
  StageRecord s;
  s.m_strName = "demo";
  s.m_nWidth = 40;
  s.m_nHeight = 15;
  // The scroll limits are the last column and row: 40 - 1 and 15 - 1.
  s.m_nScrollLimitRight = 39;
  s.m_nScrollLimitBottom = 14;
  s.m_nGameSpeed = 10;
  s.m_nFps = 60;
  s.m_nTimeLimitOn = 0;

  ResizeBlockList(s.m_vecBlockPalette, 2);
  BlockDef& floor = s.m_vecBlockPalette[1];
  floor.m_sGraphic = 1;
  floor.m_byGraphicKind = 0;
  floor.m_byHit = 1;
  // Places 40 copies of palette entry 1, one per column along row 14, the bottom row.
  for (int x = 0; x < 40; ++x) {
    BlockDef b = floor;
    b.m_sX = static_cast<std::int16_t>(x);
    b.m_sY = 14;
    s.m_vecPlacedBlocks.push_back(b);
  }

  // Stage chara-palette entry 1: the enemy's template.
  ResizeCharaList(s.m_vecCharaPalette, 2);
  CharaDef& tmpl = s.m_vecCharaPalette[1];
  tmpl.m_sGraphic = 2;
  tmpl.m_nMaxHp = 30;
  FlowDef walk;
  walk.m_byTrigger = 0;
  FlowCommand move;
  move.m_byKind = 3;  // ground move, turning back
  move.m_Move.Create();
  move.m_sUseTime = 10;
  walk.m_vecCommands.push_back(move);
  tmpl.m_vecFlows.push_back(walk);
  FlowDef died;
  died.m_byTrigger = 5;
  FlowCommand sound;
  sound.m_byKind = 35;
  sound.m_vecParams.assign(1, 1);
  died.m_vecCommands.push_back(sound);
  tmpl.m_vecFlows.push_back(died);

  CharaDef hero;
  hero.m_byController = 0;
  hero.m_sGraphic = 1;
  hero.m_nHeldItem = -1;
  hero.m_sX = 2;
  hero.m_sY = 12;
  s.m_vecPlacedCharas.push_back(hero);

  CharaDef enemy;
  enemy.m_byController = 1;
  enemy.m_sGraphic = 2;
  enemy.m_nHeldItem = -1;
  enemy.m_nMaxHp = 1;
  enemy.m_sX = 20;
  enemy.m_sY = 12;
  // The enemy's own HP of 1 stands only until the template is applied: inherit flags 23 and 36
  // take maximum HP (30) and both flows from chara-palette entry 1.
  enemy.m_byTemplateKind = 2;
  enemy.m_sTemplateIndex = 1;
  enemy.m_vecInherit[23] = 1;  // maximum HP
  enemy.m_vecInherit[36] = 1;  // flows
  s.m_vecPlacedCharas.push_back(enemy);

  ItemDef item;
  item.m_sGraphic = 1;
  item.m_sX = 10;
  item.m_sY = 13;
  FlowCommand take;
  take.m_byItemFlag = 1;
  take.m_byKind = 20;  // sound
  take.m_vecParams.assign(1, 2);
  item.m_vecTakeCommands.push_back(take);
  s.m_vecPlacedItems.push_back(item);
  return s;
}

// The writer validates template links against the working record's
// palettes, so the stage is saved as the working record.
bool SaveStage(StageRecord& stage, const std::string& path) {
  // This overwrites whatever working record the test had before.
  WorkingStage() = stage;
  return WorkingStage().Save(path);
}

}  // namespace testkit
