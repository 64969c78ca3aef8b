// Files of older versions are brought to the current layout by each
// class's upgrade steps.
#include <gtest/gtest.h>

#include "stagedata/chara_def.h"
#include "stagedata/flow.h"
#include "stagedata/stage_context.h"
#include "stagedata/stage_record.h"
#include "tests/support/stage_builder.h"
#include "tests/support/testkit.h"

using testkit::ByteBuilder;

namespace {

// Each test writes a record in the layout of an older version and reads it back at that version,
// so the reader's upgrade steps run on bytes that the writers really produce.
class Upgrade : public ::testing::Test {
 protected:
  void SetUp() override { testkit::ResetStageGlobals(); }
  // Restoring the current version here also covers a test that stopped on a failed ASSERT while
  // g_nDataVersion was still set to an old value, so the next test does not start in an old
  // layout.
  void TearDown() override { g_nDataVersion = RecordVersion; }

  // The body of a record as a file of `version` holds it.
  template <class T>
  std::vector<std::uint8_t> BodyAt(T record, int version) {
    // The writers choose their layout from the global g_nDataVersion, so it is set only around
    // BodyBytes and put back at once; the read that follows takes its version as an argument
    // instead.
    g_nDataVersion = version;
    auto bytes = testkit::BodyBytes(record);
    g_nDataVersion = RecordVersion;
    return bytes;
  }
  template <class T>
  T ReadAt(const std::vector<std::uint8_t>& bytes, int version) {
    // Uses EXPECT rather than ASSERT because ASSERT cannot return from a function that returns a
    // value; on a failed read the caller still gets whatever was filled in.
    T record;
    EXPECT_TRUE(testkit::ReadBody(record, bytes, version));
    return record;
  }
  testkit::ScratchDir dir;
};

TEST_F(Upgrade, Conditions) {
  struct Row {
    int version, kind, leftSource, leftWhose, leftFlowVar;
    int wantKind, wantLeftWhose, wantLeftFlowVar;
  };
  // Each row names the stored version and left-side fields, then the fields wanted after the
  // upgrade; for example {983, 4, 2, 0, 1, ...} stores flow variable 1 and reads back 2 (B).
  const Row rows[] = {
      {159, 5, 0, 0, 0, 7, 0, 0},  // kind 5 of 159 becomes the distance condition
      {159, 4, 0, 0, 0, 4, 0, 1},  // kind 4 stays (and gets flow variable A at 985)
      {766, 4, 0, 2, 0, 4, 5, 1},  // old "system" whose moves to 5
      {983, 4, 2, 0, 0, 4, 0, 1},  // stored 0: A
      {983, 4, 2, 0, 1, 4, 0, 2},  // stored 1: B
      {984, 4, 2, 0, 0, 4, 0, 1},
      {992, 4, 2, 0, 0, 4, 0, 0},  // current files are left alone
  };
  for (const Row& r : rows) {
    Condition c;
    c.m_byKind = static_cast<std::uint8_t>(r.kind);
    c.m_byLeftSource = static_cast<std::uint8_t>(r.leftSource);
    c.m_byLeftWhose = static_cast<std::uint8_t>(r.leftWhose);
    c.m_byLeftFlowVar = static_cast<std::uint8_t>(r.leftFlowVar);
    // Writing and reading at the same old version keeps the layout consistent, so any difference
    // from the stored values comes from the upgrade steps alone.
    Condition got = ReadAt<Condition>(BodyAt(c, r.version), r.version);
    EXPECT_EQ(got.m_byKind, r.wantKind) << r.version;
    EXPECT_EQ(got.m_byLeftWhose, r.wantLeftWhose) << r.version;
    EXPECT_EQ(got.m_byLeftFlowVar, r.wantLeftFlowVar) << r.version << " kind " << r.kind;
  }
  // Version 109: two int16 values after the compare value are consumed.
  ByteBuilder b;
  // A hand-built version 109 body: the compare value 3 and the distance shape 2 are read correctly
  // only if the two int16 values of -1 were consumed rather than read into later fields.
  b.I32(6).U8(1).I32(77).I16(-1).I16(-1).U8(3).U8(1).U8(2).I32(0);
  Condition old = ReadAt<Condition>(b.Get(), 109);
  EXPECT_EQ(old.m_nValue, 77);
  EXPECT_EQ(old.m_byCompare, 3);
  EXPECT_EQ(old.m_byDistShape, 2);
  EXPECT_EQ(old.m_nRandMin, 0);
  EXPECT_EQ(old.m_byLeftWhose, 0);
}

TEST_F(Upgrade, KeyConditionKeepsItsStoredStateCount) {
  KeyCondition k;
  k.m_vecKeys.assign(25, 2);
  // With 25 states stored at 992, all 25 come back.
  KeyCondition got = ReadAt<KeyCondition>(BodyAt(k, 992), 992);
  EXPECT_EQ(got.m_vecKeys.Count(), 25);
  ByteBuilder b;
  // A body that stores no key states still reads back with 19 entries.
  b.I32(5).U8(0).I16(0).I16(0).U8(0).U8(0).I32(0).I32(0);  // no states stored
  EXPECT_EQ(ReadAt<KeyCondition>(b.Get(), 992).m_vecKeys.Count(), 19);
}

TEST_F(Upgrade, FlowTriggersOf899) {
  // Pairs of the trigger stored in a 899 file and the trigger after the upgrade; for example,
  // stored 18 becomes 20 and stored 22 becomes 26.
  const std::pair<int, int> rows[] = {{2, 3}, {18, 20}, {19, 22}, {20, 24}, {22, 26}};
  for (auto [stored, want] : rows) {
    ByteBuilder b;
    b.I32(10).U8(1).U8(0).U8(0).U8(0).U8(0).U8(static_cast<std::uint8_t>(stored)).U8(0).U8(0).U8(3).U8(0);
    b.I32(1).Str("name").I32(0).I32(0).I32(0);
    FlowDef f = ReadAt<FlowDef>(b.Get(), 899);
    EXPECT_EQ(f.m_byTrigger, want) << stored;
    // At 899 the stored name "name" does not reach m_strName; it reads back empty.
    EXPECT_EQ(f.m_strName, "");
  }
}

// A chara command body of a file older than 764 (no condition-list flag).
std::vector<std::uint8_t> OldCommand(int kind, std::vector<std::int32_t> params) {
  ByteBuilder b;
  b.I32(8).U8(0).U8(static_cast<std::uint8_t>(kind)).I16(0).I16(0).U8(0).I16(0).U8(1).I16(0);
  b.I32(1).Str("").I32(0).I32(0).I32(0);
  b.I32(static_cast<std::int32_t>(params.size()));
  for (auto p : params) b.I32(p);
  return b.Get();
}

TEST_F(Upgrade, CommandKindsAndArrangementTargetsOf733) {
  FlowCommand graphic = ReadAt<FlowCommand>(OldCommand(25, {4, 5, 6}), 733);
  EXPECT_EQ(graphic.m_byKind, 26);
  EXPECT_EQ(graphic.m_vecParams.Count(), 3);
  // At 733 the arrangement kind 37 becomes 38, and its first param, the target, goes from 30 to
  // 31.
  FlowCommand arrange = ReadAt<FlowCommand>(OldCommand(37, {30, 2, 0, 0, 0}), 733);
  EXPECT_EQ(arrange.m_byKind, 38);
  EXPECT_EQ(arrange.m_vecParams[0], 31);
  // Flow operation before 764 gets a condition-list block that is not used.
  FlowCommand op = ReadAt<FlowCommand>(OldCommand(16, {1, 0, 0, 0, 0}), 763);
  ASSERT_TRUE(op.m_CondList);
  EXPECT_EQ(op.m_CondList->m_byUseConditions, 0);
}

TEST_F(Upgrade, InheritFlagInsertionsOfCharacters) {
  CharaDef c;
  // Each flag holds 100 plus its index, so after the read every slot shows which stored slot it
  // came from.
  for (int i = 0; i < 37; ++i) c.m_vecInherit[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(100 + i);
  // At 167 the reader inserts the value 1 at 21, 25 and 29 and shifts the rest: stored 121 lands
  // at 22, 124 lands at 26, and slot 30 holds 127. The count stays 37.
  CharaDef v167 = ReadAt<CharaDef>(BodyAt(c, 167), 167);
  ASSERT_EQ(v167.m_vecInherit.Count(), 37);
  for (int i = 0; i < 21; ++i) EXPECT_EQ(v167.m_vecInherit[i], 100 + i);
  EXPECT_EQ(v167.m_vecInherit[21], 1);
  EXPECT_EQ(v167.m_vecInherit[25], 1);
  EXPECT_EQ(v167.m_vecInherit[29], 1);
  EXPECT_EQ(v167.m_vecInherit[22], 121);
  EXPECT_EQ(v167.m_vecInherit[26], 124);
  for (int i = 30; i < 37; ++i) EXPECT_EQ(v167.m_vecInherit[i], 100 + i - 3);
  EXPECT_EQ(v167.m_byInvincibleColor, 1);

  // At 209 only the insertion at 21 is made, so slot 24 holds 123 and slot 36 holds 135.
  CharaDef v209 = ReadAt<CharaDef>(BodyAt(c, 209), 209);
  EXPECT_EQ(v209.m_vecInherit[21], 1);
  EXPECT_EQ(v209.m_vecInherit[24], 123);  // only the one insertion at 21
  EXPECT_EQ(v209.m_vecInherit[36], 135);
}

TEST_F(Upgrade, ShotGraphicsOfBlocksBefore219) {
  // With graphic kind 3 at 218, the stored 40 becomes 41 and 119 is kept.
  for (auto [stored, want] : {std::pair{119, 119}, std::pair{40, 41}}) {
    BlockDef b;
    b.m_byGraphicKind = 3;
    b.m_sGraphic = static_cast<std::int16_t>(stored);
    EXPECT_EQ(ReadAt<BlockDef>(BodyAt(b, 218), 218).m_sGraphic, want);
  }
}

TEST_F(Upgrade, SideRulesAndLayers) {
  StageSideRecord side;
  side.Set(1, 0, 0, 0, 2, 3, 4, 5);
  auto bytes = BodyAt(side, 124);
  // At 124 the side record body is 28 bytes.
  EXPECT_EQ(bytes.size(), 4u + 5u * 4u + 4u);
  StageSideRecord got;
  // Pre-filled with 7s, so a field that version 124 does not store keeps its earlier value, as
  // m_nRightOn does.
  got.Set(0, 7, 7, 7, 0, 0, 0, 0);
  ASSERT_TRUE(testkit::ReadBody(got, bytes, 124));
  EXPECT_EQ(got.m_nLeftOn, 1);
  EXPECT_EQ(got.m_nRightOn, 7);
  EXPECT_EQ(got.m_nBottomMargin, 5);

  ByteBuilder v60;  // fill, colour, layer, two dropped values
  v60.I32(5).I32(1).I32(30).I32(2).I32(-1).I32(-1).I32(1).Str("sky.bmp");
  BackgroundLayer l60 = ReadAt<BackgroundLayer>(v60.Get(), 60);
  EXPECT_EQ(l60.m_nColor, 30);
  EXPECT_EQ(l60.m_dRateX, 0.1);
  EXPECT_EQ(l60.m_strPicture, "sky.bmp");
  ByteBuilder v61;  // version 61 holds two more values after the auto switches
  // Version 61 stores the two rates as doubles, followed by the auto switches.
  v61.I32(9).I32(0).I32(3).I32(0).F64(0.5).F64(0.25).I32(1).I32(0).I32(-1).I32(-1).I32(1).Str("");
  BackgroundLayer l61 = ReadAt<BackgroundLayer>(v61.Get(), 61);
  EXPECT_EQ(l61.m_dRateY, 0.25);
  EXPECT_EQ(l61.m_nAutoX, 1);
}

TEST_F(Upgrade, MoveAndShotBlocks) {
  cEdMove m;
  m.m_byAnimation = 1;
  // At 829 animation 1 is read back as 2; from 830 it is kept. At 157 both the mirror angle and
  // the animation read 0.
  EXPECT_EQ(ReadAt<cEdMove>(BodyAt(m, 829), 829).m_byAnimation, 2);
  EXPECT_EQ(ReadAt<cEdMove>(BodyAt(m, 830), 830).m_byAnimation, 1);
  cEdMove v157 = ReadAt<cEdMove>(BodyAt(m, 157), 157);
  EXPECT_EQ(v157.m_byMirrorAngle, 0);
  EXPECT_EQ(v157.m_byAnimation, 0);

  cEdShot s;
  s.m_byScrollSync = 0;
  s.m_byTrajectory = 5;
  // Before 212 the scroll sync comes from the trajectory rather than the stored byte: trajectory 5
  // gives 1 although 0 was stored, and trajectory 8 gives 0 although 1 was stored. At 212 the
  // stored value is kept.
  EXPECT_EQ(ReadAt<cEdShot>(BodyAt(s, 211), 211).m_byScrollSync, 1);
  s.m_byTrajectory = 8;
  s.m_byScrollSync = 1;
  EXPECT_EQ(ReadAt<cEdShot>(BodyAt(s, 211), 211).m_byScrollSync, 0);
  EXPECT_EQ(ReadAt<cEdShot>(BodyAt(s, 212), 212).m_byScrollSync, 1);
}

TEST_F(Upgrade, StageLayersAndTextEntries) {
  std::filesystem::create_directories(dir / "data/levx");
  StageRecord s = testkit::MakeDemoStage();
  s.m_vecLayers[0].m_nAutoX = 1;
  s.m_vecLayers[0].m_dRateX = 0.5;
  WorkingStage() = s;
  // A whole stage saved at 875 and loaded as a file: the layer's auto X with rate 0.5 becomes auto
  // speed 0.5 with rate 1.0, replay is switched on, palette inheritance still gives 30 HP, and no
  // text entries are present.
  ASSERT_TRUE(testkit::SaveAsVersion(WorkingStage(), "data\\levx\\s875.levx_000", 875));
  WorkingStage().SetDefaults();
  ASSERT_TRUE(WorkingStage().Load("data\\levx\\s875.levx_000"));
  EXPECT_EQ(WorkingStage().m_vecLayers[0].m_dAutoSpeedX, 0.5);
  EXPECT_EQ(WorkingStage().m_vecLayers[0].m_dRateX, 1.0);
  EXPECT_EQ(WorkingStage().m_nReplayOn, 1);
  EXPECT_EQ(WorkingStage().m_vecPlacedCharas[1].m_nMaxHp, 30);
  EXPECT_EQ(WorkingStage().m_vecStrings.Count(), 0);
}

}  // namespace
