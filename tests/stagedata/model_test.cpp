// Definitions, validation, inheritance, copying and the vocabulary.
#include <gtest/gtest.h>

#include <climits>

#include <cstdint>
#include <vector>

#include "stagedata/common_palette.h"
#include "stagedata/flow_vocabulary.h"
#include "stagedata/stage_context.h"
#include "stagedata/stage_record.h"
#include "tests/support/stage_builder.h"
#include "tests/support/testkit.h"

namespace {

// Each test starts from reset stage globals and an empty scratch directory; db keeps the stub's
// database sizes, so a test can change what validation counts as in range, as the sword test does
// with its frames.
class Model : public ::testing::Test {
 protected:
  void SetUp() override { db = &testkit::ResetStageGlobals(); }
  testkit::StubDatabaseSizes* db = nullptr;
  testkit::ScratchDir dir;
};

TEST_F(Model, BlockValidation) {
  BlockDef b;
  EXPECT_EQ(b.m_byHit, 1);
  b.Validate();
  EXPECT_EQ(b.m_byHit, 0);  // a block without graphic never collides

  // The working block palette gets five entries, so index 5 is one past the last: a stage-palette
  // link (kind 2) to it is cleared to kind 0, index 0.
  ResizeBlockList(WorkingStage().m_vecBlockPalette, 5);
  BlockDef linked;
  linked.m_byTemplateKind = 2;
  linked.m_sTemplateIndex = 5;
  linked.Validate();
  EXPECT_EQ(linked.m_byTemplateKind, 0);
  EXPECT_EQ(linked.m_sTemplateIndex, 0);
}

namespace {
// Records what a block asks of the stage and what it draws.
struct RecordingPainter : BlockPainter {
  // Made-up addresses that are only stored and compared as numbers, so the expected blits can name
  // the sheet as 0x1000 and the icon picture as 0x2000.
  DDSURFACEDATA* sheet = reinterpret_cast<DDSURFACEDATA*>(0x1000);
  DDSURFACEDATA* icons = reinterpret_cast<DDSURFACEDATA*>(0x2000);
  bool hasCell = true;
  std::vector<std::vector<int>> asked;       // kind, number, row
  std::vector<std::vector<std::intptr_t>> blits;  // x, y, sheet, sx, sy
  // Logs each request and hands back the sheet or null, always with source 7, 9; the return value
  // tells Draw whether the cell exists.
  bool CellSource(int kind, int number, int row, DDSURFACEDATA*& s, int& sx, int& sy) override {
    asked.push_back({kind, number, row});
    s = hasCell ? sheet : nullptr;
    sx = 7, sy = 9;
    return hasCell;
  }
  DDSURFACEDATA* IconSheet() override { return icons; }
  void Blit(DDSURFACEDATA*, int x, int y, DDSURFACEDATA* s, int sx, int sy) override {
    blits.push_back({x, y, reinterpret_cast<std::intptr_t>(s), sx, sy});
  }
};
}  // namespace

// A block draws the 32 x 32 cell of its sheet kind, number and row, then
// its icon from the icon picture (15 to a column) when the icon is shown
// (setting 1; 2 is for the editor), also when the cell is missing.
TEST_F(Model, BlockDrawsItsCellAndItsIcon) {
  for (int show : {0, 1, 2}) {
    SCOPED_TRACE(show);
    BlockDef b;
    b.m_sGraphic = 5;
    b.m_byGraphicKind = 3;
    b.m_sGraphicRow = 2;
    b.m_byIconShow = static_cast<std::int8_t>(show);
    b.m_sIcon = 16;
    // In every case Draw must ask for the cell exactly once and draw the icon after the cell, also
    // when no cell came back.
    for (bool hasCell : {true, false}) {
      RecordingPainter p;
      p.hasCell = hasCell;
      b.Draw(nullptr, 40, 50, p);
      ASSERT_EQ(p.asked, (std::vector<std::vector<int>>{{3, 5, 2}}));
      std::vector<std::vector<std::intptr_t>> want;
      if (hasCell) want.push_back({40, 50, 0x1000, 7, 9});
      if (show == 1) want.push_back({40, 50, 0x2000, 32, 32});  // icon 16: column 1, row 1
      EXPECT_EQ(p.blits, want);
    }
  }
}

TEST_F(Model, CharacterValidation) {
  CharaDef c;
  c.m_byGraphicKind = 4;
  c.m_sGraphic = 10;  // past the stub's 10 bitmaps
  c.m_byScale = -3;
  c.m_sAnimeSet = -1;
  c.m_sHitEffect = 10;
  c.m_byController = 0;
  c.m_byBlockChara = 1;
  c.m_byExtraCopies = 4;
  FlowDef empty;
  FlowDef kept;
  kept.m_byGroup = 1;
  c.m_vecFlows = {empty, kept, empty};
  // Every field set above lies outside its range (graphic 10 against the stub's 10 bitmaps, scale
  // -3, anime set -1, hit effect 10); Validate resets them, clears the block-chara flag and extra
  // copies, and drops the two default flows while keeping the one whose group was set.
  c.Validate();
  EXPECT_EQ(c.m_sGraphic, 1);
  EXPECT_EQ(c.m_byScale, 1);
  EXPECT_EQ(c.m_sAnimeSet, 0);
  EXPECT_EQ(c.m_sHitEffect, 0);
  EXPECT_EQ(c.m_byBlockChara, 0);
  EXPECT_EQ(c.m_byExtraCopies, 0);
  ASSERT_EQ(c.m_vecFlows.Count(), 1);
  EXPECT_EQ(c.m_vecFlows[0].m_byGroup, 1);
  // With no offset the result is 0; after offset 4 and step 3, a first argument of 2 gives 4 + 2 ×
  // 3 = 10, which a second argument of 1 with mirroring turns into -10, while 0 leaves 10.
  EXPECT_EQ(c.GetOffsetX(2, 1), 0.0);
  c.m_sOffsetX = 4;
  c.m_sOffsetStepX = 3;
  c.m_byMirrorX = 1;
  EXPECT_EQ(c.GetOffsetX(2, 1), -10.0);
  EXPECT_EQ(c.GetOffsetX(2, 0), 10.0);
}

TEST_F(Model, ItemDefaultsValidationAndTemplates) {
  ItemDef i;
  EXPECT_EQ(i.m_byGraphicKind, 2);
  EXPECT_EQ(i.m_byScale, 1);
  EXPECT_EQ(i.m_byShowGet, 1);
  EXPECT_EQ(i.m_byReservedB, 6);
  i.m_byScale = 0;
  i.m_sSound = 10;  // equal to the stub's sound count
  i.Validate();
  EXPECT_EQ(i.m_byScale, 1);
  EXPECT_EQ(i.m_sSound, 0);
  // 9 is the last index below the stub's count of 10, so it is kept.
  i.m_sSound = 9;
  i.Validate();
  EXPECT_EQ(i.m_sSound, 9);
}

TEST_F(Model, Inheritance) {
  CommonPalette() = CommonPaletteData();
  ResizeCharaList(CommonPalette().m_vecCharas, 3);
  CharaDef& t = CommonPalette().m_vecCharas[2];
  t.m_nMaxHp = 77;
  t.m_nPower = 5;
  t.m_strName = "tmpl";

  CharaDef c;
  c.m_byTemplateKind = 1;
  c.m_sTemplateIndex = 2;
  // Flag 23 takes the maximum HP from common entry 2 but not the power or the name, which stay at
  // their defaults.
  c.m_vecInherit[23] = 1;
  c.ApplyInheritance();
  EXPECT_EQ(c.m_nMaxHp, 77);
  EXPECT_EQ(c.m_nPower, 0);
  EXPECT_EQ(c.m_strName, "");

  // Template index 0 means no template, so the copy keeps its own HP of 1.
  CharaDef none = c;
  none.m_nMaxHp = 1;
  none.m_sTemplateIndex = 0;
  none.ApplyInheritance();
  EXPECT_EQ(none.m_nMaxHp, 1);

  // Index 3 is past the three common entries: the kind is cleared but the index kept, and HP stays
  // at the default 10.
  CharaDef outOfRange;
  outOfRange.m_byTemplateKind = 1;
  outOfRange.m_sTemplateIndex = 3;
  outOfRange.m_vecInherit.assign(37, 1);
  outOfRange.ApplyInheritance();
  EXPECT_EQ(outOfRange.m_byTemplateKind, 0);
  EXPECT_EQ(outOfRange.m_sTemplateIndex, 3);
  EXPECT_EQ(outOfRange.m_nMaxHp, 10);

  ResizeBlockList(CommonPalette().m_vecBlocks, 2);
  CommonPalette().m_vecBlocks[1].m_byDrawLayer = 1;
  CommonPalette().m_vecBlocks[1].m_byProtected = 1;
  BlockDef b;
  b.m_byTemplateKind = 1;
  b.m_sTemplateIndex = 1;
  b.m_vecInherit.assign(20, 1);  // flags beyond the 11 groups are ignored
  b.ApplyInheritance();
  EXPECT_EQ(b.m_byDrawLayer, 1);
  EXPECT_EQ(b.m_byProtected, 1);
}

// Stage entry 1 links to entry 2, which comes later; inheritance is applied in read order, so
// entry 2 still holds defaults when entry 1 copies from it, and entry 1 gets 10, not 55.
TEST_F(Model, LaterPaletteEntryIsInheritedAsItsDefaults) {
  std::filesystem::create_directories(dir / "data/levx");
  StageRecord s = testkit::MakeDemoStage();
  ResizeCharaList(s.m_vecCharaPalette, 3);
  s.m_vecCharaPalette[2].m_nMaxHp = 55;
  s.m_vecCharaPalette[1].m_byTemplateKind = 2;
  s.m_vecCharaPalette[1].m_sTemplateIndex = 2;
  s.m_vecCharaPalette[1].m_vecInherit[23] = 1;
  ASSERT_TRUE(testkit::SaveStage(s, "data\\levx\\later.levx_000"));
  WorkingStage().SetDefaults();
  ASSERT_TRUE(WorkingStage().Load("data\\levx\\later.levx_000"));
  EXPECT_EQ(WorkingStage().m_vecCharaPalette[1].m_nMaxHp, 10);
  EXPECT_EQ(WorkingStage().m_vecCharaPalette[2].m_nMaxHp, 55);
  EXPECT_EQ(WorkingStage().m_vecPlacedCharas[1].m_nMaxHp, 10);  // took entry 1's value at read time
}

// +, - and x work in the field's width (wrapping), a product whose sign came
// out wrong goes to the bound on its side, then the range holds the value.
TEST_F(Model, ByteAndShortOperationsWrapThenClamp) {
  struct Row {
    int a, v, op, low, high, want;
  };
  // In a byte, 100 op 1 100 is 200, which wraps to -56, and with low 0 the range then lifts it to
  // 0; 100 op 3 2 is also 200 wrapping to -56, but two positives gave a negative, so it goes to
  // 127; 100 op 3 3 is 300, which wraps to a positive 44 and is kept; 7 op 4 0 leaves 7 and -128
  // op 4 -1 stays -128.
  const Row rows[] = {
      {100, 2, 3, 0, 127, 127},      {-100, 2, 3, -128, 127, -128}, {7, 0, 4, -128, 127, 7},
      {50, -3, 6, -128, 127, -2},    {100, 100, 1, -128, 127, -56}, {100, 100, 1, 0, 127, 0},
      {-100, 100, 2, -128, 127, 56}, {-100, 100, 2, -20, 20, 20},   {100, 3, 3, -128, 127, 44},
      {7, 2, 5, 0, 127, 1},          {-7, 2, 4, -128, 127, -3},     {-128, -1, 4, -128, 127, -128},
      {20, 0, 0, 30, 40, 30},        {5, 9, 99, 0, 127, 5},
  };
  for (const Row& r : rows) {
    std::int8_t a = static_cast<std::int8_t>(r.a);
    ApplyByteOperation(&a, static_cast<std::int8_t>(r.v), r.op, static_cast<std::int8_t>(r.low),
                       static_cast<std::int8_t>(r.high));
    EXPECT_EQ(a, r.want) << r.a << " op " << r.op << " " << r.v;
  }
  struct ShortRow {
    int a, v, op, low, high, want;
  };
  // 30000 op 1 30000 is 60000, which wraps to -5536; 200 op 3 200 is 40000, which wraps negative
  // and goes to 32767; -300 op 3 300 is -90000, which wraps to -24464 with the right sign and is
  // kept.
  const ShortRow shorts[] = {
      {30000, 30000, 1, -32768, 32767, -5536}, {30000, 30000, 1, 0, 200, 0}, {200, 200, 3, -32768, 32767, 32767},
      {-300, 200, 3, -32768, 32767, -32768},   {-300, 300, 3, -32768, 32767, -24464},   {100, 50, 2, 0, 119, 50},
  };
  for (const ShortRow& r : shorts) {
    std::int16_t s = static_cast<std::int16_t>(r.a);
    ApplyShortOperation(&s, static_cast<std::int16_t>(r.v), r.op, static_cast<std::int16_t>(r.low),
                        static_cast<std::int16_t>(r.high));
    EXPECT_EQ(s, r.want) << r.a << " op " << r.op << " " << r.v;
  }
}

TEST_F(Model, GameSpeedDerivedValues) {
  StageRecord s;
  EXPECT_EQ(s.m_nWidth, 0);
  EXPECT_EQ(s.m_vecBlockPalette.Count(), 1);
  EXPECT_EQ(s.m_vecLayers.Count(), 1);
  EXPECT_EQ(s.m_vecLayers[0].m_nColor, 16);
  EXPECT_EQ(s.m_vecResultItems, CheckedArray<std::int32_t>(5, 1));
  // At 10 the derived values are the ones the golden default stage writes: factor 10, square 100,
  // limit 60, 0.4 / 100 per step, ratio 6 and 80.
  s.SetGameSpeed(10);
  EXPECT_EQ(s.m_nSpeedFactor, 10);
  EXPECT_EQ(s.m_dSpeedFactorSq, 100.0);
  EXPECT_EQ(s.m_dSpeedLimitPerFrame, 60.0);
  EXPECT_EQ(s.m_dGravityPerStep, 0.004);
  EXPECT_EQ(s.m_dSubStepRatio, 6.0);
  EXPECT_EQ(s.m_nGroundLossLimit, 80);
  // 15 gives a factor of 5, not 15, while the limit per frame stays at 60 and the sub-step ratio
  // doubles to 12.
  s.SetGameSpeed(15);
  EXPECT_EQ(s.m_nSpeedFactor, 5);
  EXPECT_EQ(s.m_nSubStepsPerTenth, 30);
  EXPECT_EQ(s.m_dSpeedLimitPerFrame, 60.0);
  EXPECT_EQ(s.m_dSubStepRatio, 12.0);
  EXPECT_EQ(s.m_nGroundLossLimit, 40);
  s.SetGameSpeed(20);
  EXPECT_EQ(s.m_nSpeedFactor, 20);
  EXPECT_EQ(s.m_dSpeedLimitPerFrame, 120.0);
  EXPECT_EQ(s.m_dSubStepRatio, 6.0);
  // A speed of 0 still yields a factor of 1, as the damaged-input test needs for values that reach
  // divisors.
  s.SetGameSpeed(0);
  EXPECT_EQ(s.m_nSpeedFactor, 1);
  // The largest setting from data: the products are whole in the doubles
  // and cut to 32 bits in the int32 members, without signed overflow.
  s.SetGameSpeed(INT_MAX);
  EXPECT_EQ(s.m_nSpeedFactor, INT_MAX);
  EXPECT_EQ(s.m_dSpeedFactorSq, double(INT_MAX) * double(INT_MAX));
  EXPECT_EQ(s.m_dSpeedLimitPerFrame, double(INT_MAX) * 6);
  EXPECT_EQ(s.m_dSubStepRatio, 6.0);
  EXPECT_EQ(s.m_nSubStepsPerTenth, -6);
  EXPECT_EQ(s.m_nGroundLossLimit, -8);

  // Normalize holds the left scroll limit to 20 for a width of 40, lifts music -1 to 0 and gives
  // the item palette a second entry.
  s.m_nWidth = 40;
  s.m_nScrollLimitLeft = 50;
  s.m_nBgm = -1;
  s.Normalize();
  EXPECT_EQ(s.m_nScrollLimitLeft, 20);
  EXPECT_EQ(s.m_nBgm, 0);
  EXPECT_EQ(s.m_vecItemPalette.Count(), 2);
}

TEST_F(Model, CommandNormalizationAndPaletteChecks) {
  FlowCommand sword;
  sword.m_byKind = 12;
  sword.m_Shot.Create().m_byTrajectory = 200;  // negative as a signed byte
  // With these frames in the stub, Normalize sets the sword's use time to 9999.
  db->swordFrames = {{6000, 5000}, {1}};
  sword.Normalize();
  EXPECT_EQ(sword.m_Shot->m_byTrajectory, 0);
  EXPECT_EQ(sword.m_sUseTime, 9999);

  FlowCommand sound;
  sound.m_byKind = 35;
  // Parameter 10 is lowered to 1 and sound 10, equal to the stub's count, to 0; anime 9 is left as
  // set.
  sound.m_vecParams = {10};
  sound.m_sSound = 10;
  sound.m_sAnime = 9;
  sound.Normalize();
  EXPECT_EQ(sound.m_vecParams[0], 1);
  EXPECT_EQ(sound.m_sSound, 0);
  EXPECT_EQ(sound.m_sAnime, 9);

  FlowCommand take;
  take.m_byKind = 25;
  take.m_vecParams = {1, 2};  // stage palette, item 2 of 1
  // Item 2 lies past the single stage item, so the check lowers it to 1.
  take.CheckPaletteRefs();
  EXPECT_EQ(take.m_vecParams[1], 1);
  FlowCommand summon;
  summon.m_byKind = 14;
  // Index -1 in palette 0 is raised to 1.
  summon.m_Shot.Create().m_bySummonPalette = 0;
  summon.m_Shot->m_sSummonIndex = -1;
  summon.CheckPaletteRefs();
  EXPECT_EQ(summon.m_Shot->m_sSummonIndex, 1);
  FlowCommand shot;
  shot.m_byKind = 11;
  shot.m_Shot.Create().m_byItemPalette = 1;
  shot.m_Shot->m_sItemIndex = 1;
  // A shot's item reference of palette 1, index 1 is cleared to palette 0, index 0.
  shot.CheckPaletteRefs();
  EXPECT_EQ(shot.m_Shot->m_byItemPalette, 0);
  EXPECT_EQ(shot.m_Shot->m_sItemIndex, 0);
}

TEST_F(Model, CopiesShareNothing) {
  FlowCommand c;
  c.m_byKind = 20;
  c.m_Move.Create().m_sAngle = 5;
  c.m_Shot.Create().m_nPower = 3;
  c.m_CondList.Create().m_vecConditions.emplace_back();
  FlowDef nested;
  nested.m_vecCommands.push_back(c);
  c.m_vecFlows.push_back(nested);

  // The copy must own its move, shot and condition-list blocks at every depth: changing it, or its
  // nested command, leaves the original at 5 and 3, while both still write the same number of
  // bytes.
  FlowCommand copy = c;
  ASSERT_TRUE(copy.m_Move && copy.m_Shot && copy.m_CondList);
  EXPECT_NE(copy.m_Move.Get(), c.m_Move.Get());
  copy.m_Move->m_sAngle = 9;
  copy.m_vecFlows[0].m_vecCommands[0].m_Shot->m_nPower = 8;
  EXPECT_EQ(c.m_Move->m_sAngle, 5);
  EXPECT_EQ(c.m_vecFlows[0].m_vecCommands[0].m_Shot->m_nPower, 3);
  EXPECT_EQ(testkit::BodyBytes(copy).size(), testkit::BodyBytes(c).size());

  FlowCommand empty;
  // Assigning an empty command drops the copy's blocks.
  copy = empty;
  EXPECT_FALSE(copy.m_Move);
  c = c;  // assigning a command itself keeps its blocks
  ASSERT_TRUE(c.m_Move);
  EXPECT_EQ(c.m_Move->m_sAngle, 5);
  // Assign given the block it already holds keeps it, with its power of 3.
  c.m_Shot.Assign(c.m_Shot.Get());
  ASSERT_TRUE(c.m_Shot);
  EXPECT_EQ(c.m_Shot->m_nPower, 3);
}

TEST_F(Model, TestPlayOnlyFlows) {
  FlowCommand change;
  change.m_byItemFlag = 1;
  change.m_byKind = 1;
  FlowDef a, t, b;
  a.m_byGroup = 1;
  t.m_byGroup = 2;
  t.m_byTestPlayOnly = 1;
  b.m_byGroup = 3;
  // The middle flow is marked for test play only: all three are written, but reading outside test
  // play drops it, so group 3 moves to index 1; with g_bTestPlay set, all three are read.
  change.m_vecFlows = {a, t, b};
  auto bytes = testkit::BodyBytes(change);
  FlowCommand outside;
  ASSERT_TRUE(testkit::ReadBody(outside, bytes, 992));
  ASSERT_EQ(outside.m_vecFlows.Count(), 2);
  EXPECT_EQ(outside.m_vecFlows[1].m_byGroup, 3);
  g_bTestPlay = 1;
  FlowCommand inside;
  ASSERT_TRUE(testkit::ReadBody(inside, bytes, 992));
  EXPECT_EQ(inside.m_vecFlows.Count(), 3);
}

TEST_F(Model, CommonPaletteReadResetsFlags) {
  CommonPaletteData p;
  ResizeCharaList(p.m_vecCharas, 1);
  p.m_vecCharas[0].m_vecInherit.assign(37, 1);
  auto f = RecordFile::ForWriting("palette");
  // One entry per list, written without the writer's padding.
  f->WriteInt32(0);
  f->WriteInt32(0);
  BlockDef b;
  b.m_vecInherit.assign(11, 1);
  // Each list is written as a count of 1 followed by one body.
  f->WriteInt32(1);
  b.Write(*f);
  CharaDef c;
  c.m_vecInherit.assign(37, 1);
  f->WriteInt32(1);
  c.Write(*f);
  f->WriteInt32(1);
  ItemDef i;
  i.Write(*f);
  CommonPaletteData read;
  ASSERT_TRUE(testkit::ReadBody(read, f->Bytes(), 992));
  // Reading yields two entries in each list from the one written, and character entry 0 comes back
  // with every inheritance flag at 0.
  EXPECT_EQ(read.m_vecBlocks.Count(), 2);
  EXPECT_EQ(read.m_vecCharas.Count(), 2);
  EXPECT_EQ(read.m_vecItems.Count(), 2);
  for (auto flag : read.m_vecCharas[0].m_vecInherit) EXPECT_EQ(flag, 0);
}

TEST_F(Model, Vocabulary) {
  // The character and item command tables hold 40 and 25 kinds, and each entry carries its
  // parameter count.
  EXPECT_EQ(CharaCommandKinds().size(), 40u);
  EXPECT_EQ(ItemCommandKinds().size(), 25u);
  EXPECT_EQ(CharaCommandKinds()[38].paramCount, 5);
  EXPECT_EQ(CharaCommandKinds()[39].paramCount, 2);
  EXPECT_EQ(ItemCommandKinds()[1].paramCount, 2);
  EXPECT_EQ(ItemCommandKinds()[23].paramCount, 5);
  EXPECT_STREQ(ItemCommandKinds()[20].name, "効果音の再生");
  EXPECT_EQ(ShotPatternParams()[3 * 3 + 1].maximum, 50);
  EXPECT_EQ(TrajectoryParams()[3 * 8 + 2].maximum, 359);
  // While not replaying, slot 9 gives 3 with a second argument of 0 and 0 with 1; slot 0 gives 2
  // either way, and slot 4 gives 7.
  EXPECT_EQ(DirectionFromInput(9, 0, 1, kNotReplaying), 3);
  EXPECT_EQ(DirectionFromInput(9, 1, 1, kNotReplaying), 0);
  EXPECT_EQ(DirectionFromInput(0, 1, 0, kNotReplaying), 2);
  EXPECT_EQ(DirectionFromInput(0, 0, 0, kNotReplaying), 2);
  EXPECT_EQ(DirectionFromInput(4, 0, 0, kNotReplaying), 7);
  EXPECT_EQ(DirectionFromInput(9, 0, 1, 777), 0);  // old replays keep slot 9 as front
  EXPECT_EQ(DirectionFromInput(9, 0, 1, 0), 0);    // version 0 is the oldest
  EXPECT_EQ(DirectionFromInput(9, 1, 1, 779), 3);
}

}  // namespace
