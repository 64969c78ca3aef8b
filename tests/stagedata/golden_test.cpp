// Golden bytes typed by hand from the registration tables: each loads to
// the expected values and is written back byte for byte.
#include <gtest/gtest.h>

#include "stagedata/flow.h"
#include "stagedata/stage_context.h"
#include "stagedata/stage_record.h"
#include "tests/support/stage_builder.h"
#include "tests/support/testkit.h"

using testkit::ByteBuilder;
using testkit::Hex;

namespace {

class Golden : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::ResetStageGlobals();
    std::filesystem::create_directories(dir / "data/levx");
  }
  testkit::ScratchDir dir;
};

std::vector<std::uint8_t> ConditionBytes() {
  ByteBuilder b;
  b.I32(23);
  b.U8(4).I32(-1234).I32(5).I32(99);  // kind, value, random min/max
  b.U8(3).U8(12);                     // left whose, left item
  b.U8(2).U8(1).I16(300).U8(2);       // left source, var kind, var index, flow var
  b.U8(4).U8(5).U8(16).U8(1).I16(-7).U8(1);  // right source, whose, item, var kind, index, flow var
  b.U8(5).U8(1).U8(2).U8(1).U8(1).U8(2).U8(6);  // comparison, percent, coords, Y refs, shape
  b.I32(0);
  return b.Get();
}

std::vector<std::uint8_t> MoveBytes() {
  ByteBuilder b;
  b.I32(35);
  b.U8(1).U8(12).I16(45).I16(-5).U8(0);        // mode, direction, angle, step, mirror angle
  b.U8(1).U8(0).I16(7).I16(-3).I16(4).I16(8);  // use X/Y, target X/Y, dots X/Y
  b.U8(2).U8(1).U8(2);                          // coordinate system, unit, reference point
  b.U8(1).U8(0).U8(1).U8(1).U8(0).U8(1).U8(1).U8(1);  // flag 1 .. flag 2
  b.U8(2).I16(30).I16(2).I16(100).I16(-10).U8(1);     // timing, time, step, distance, step, unit
  b.I16(5).I16(1).U8(1).I16(12).F64(1.5).U8(2).U8(3);
  b.I32(0);
  return b.Get();
}

std::vector<std::uint8_t> ShotBytes() {
  ByteBuilder b;
  b.I32(64);
  b.U8(3).U8(2).I16(30).I16(0).I16(-1).U8(1);  // count, pattern, params, pattern target
  b.U8(3).U8(1).U8(2).I16(90).I16(10).U8(0);   // direction, aimed, slot, angle, step, mirror angle
  b.I16(15).U8(1).U8(2);                       // spread, rotate, volleys
  b.I16(4).I16(3).I16(-6).I16(1).U8(1).U8(0);  // offsets, mirrors
  b.I16(17).U8(5).U8(0).U8(0).U8(3).U8(9).I8(2).U8(8);  // graphic .. option 2
  b.U8(5).I16(1).I16(999).I16(0).U8(2).U8(1);           // trajectory, params, target, scroll sync
  b.I16(60).I16(-2).U8(1).I16(3).I16(1);                // speed, step, accelerate, accel, step
  b.I16(20).U8(1).I16(2).U8(1);                         // range, limited range, step, stop
  b.U8(1).I16(50).I16(5).U8(0).U8(1).U8(1).U8(1).I8(-3);  // life .. clash strength
  b.I32(250).I16(77).I8(-4).I16(9);                       // power, option value, impact, hit effect
  b.U8(2).I16(1).U8(2).U8(1).U8(1).U8(1).I16(1).U8(2).U8(1).U8(1).U8(1).U8(7);
  b.I32(0);
  return b.Get();
}

std::vector<std::uint8_t> KeyConditionBytes() {
  ByteBuilder b;
  b.I32(5).U8(1).I16(3).I16(40).U8(0).U8(2).I32(0);
  b.I32(19);
  for (int i = 0; i < 19; ++i) b.U8(static_cast<std::uint8_t>(i % 3));
  return b.Get();
}

// A warp command (chara kind 20: one parameter, a movement block).
std::vector<std::uint8_t> CommandBytes() {
  ByteBuilder b;
  b.I32(8).U8(0).U8(20).I16(25).I16(-1).U8(1).I16(3).U8(0).I16(4);
  b.I32(1).Str("");
  b.I32(1).Bytes(MoveBytes());
  b.I32(0);             // no shot block
  b.I32(0);             // no condition-list block
  b.I32(0);             // no nested flows
  b.I32(1).I32(-5);     // parameters
  return b.Get();
}

TEST_F(Golden, ConditionLoadsAndWritesBack) {
  Condition c;
  ASSERT_TRUE(testkit::ReadBody(c, ConditionBytes(), 992));
  EXPECT_EQ(c.m_byKind, 4);
  EXPECT_EQ(c.m_nValue, -1234);
  EXPECT_EQ(c.m_nRandMin, 5);
  EXPECT_EQ(c.m_nRandMax, 99);
  EXPECT_EQ(c.m_byLeftWhose, 3);
  EXPECT_EQ(c.m_byLeftItem, 12);
  EXPECT_EQ(c.m_sLeftVarIndex, 300);
  EXPECT_EQ(c.m_byLeftFlowVar, 2);
  EXPECT_EQ(c.m_byRightItem, 16);
  EXPECT_EQ(c.m_sRightVarIndex, -7);
  EXPECT_EQ(c.m_byCompare, 5);
  EXPECT_EQ(c.m_byRightYRef, 2);
  EXPECT_EQ(c.m_byDistShape, 6);
  EXPECT_EQ(Hex(testkit::BodyBytes(c)), Hex(ConditionBytes()));
  EXPECT_EQ(ConditionBytes().size(), 4u + 34u + 4u);
}

TEST_F(Golden, MoveBlockLoadsAndWritesBack) {
  cEdMove m;
  ASSERT_TRUE(testkit::ReadBody(m, MoveBytes(), 992));
  EXPECT_EQ(m.m_byDirection, 12);
  EXPECT_EQ(m.m_sAngleStep, -5);
  EXPECT_EQ(m.m_byMirrorAngle, 0);
  EXPECT_EQ(m.m_sTargetDotY, 8);
  EXPECT_EQ(m.m_byRefPoint, 2);
  EXPECT_EQ(m.m_sTime, 30);
  EXPECT_EQ(m.m_sDistanceStep, -10);
  EXPECT_EQ(m.m_sSecondTime, 12);
  EXPECT_EQ(m.m_dFactor, 1.5);
  EXPECT_EQ(m.m_byAnimation, 2);
  EXPECT_EQ(m.m_byTarget, 3);
  EXPECT_EQ(Hex(testkit::BodyBytes(m)), Hex(MoveBytes()));
  EXPECT_EQ(MoveBytes().size(), 4u + 55u + 4u);
}

TEST_F(Golden, ShotBlockLoadsAndWritesBack) {
  cEdShot s;
  ASSERT_TRUE(testkit::ReadBody(s, ShotBytes(), 992));
  EXPECT_EQ(s.m_asPatternParam[2], -1);
  EXPECT_EQ(s.m_sSpread, 15);
  EXPECT_EQ(s.m_sGraphic, 17);
  EXPECT_EQ(s.m_byScale, 2);
  EXPECT_EQ(s.m_asTrajectoryParam[1], 999);
  EXPECT_EQ(s.m_sRange, 20);
  EXPECT_EQ(s.m_byLimitedRange, 1);
  EXPECT_EQ(s.m_byClashStrength, -3);
  EXPECT_EQ(s.m_nPower, 250);
  EXPECT_EQ(s.m_sHitEffect, 9);
  EXPECT_EQ(s.m_byAvoidHero, 1);
  EXPECT_EQ(s.m_byAvoidCharas, 1);
  EXPECT_EQ(s.m_bySummonPalette, 1);
  EXPECT_EQ(s.m_sSummonIndex, 1);
  EXPECT_EQ(s.m_bySummonKind, 2);
  EXPECT_EQ(s.m_byReportGroup, 7);
  EXPECT_EQ(Hex(testkit::BodyBytes(s)), Hex(ShotBytes()));
  EXPECT_EQ(ShotBytes().size(), 4u + 97u + 4u);
}

TEST_F(Golden, KeyConditionLoadsAndWritesBack) {
  KeyCondition k;
  ASSERT_TRUE(testkit::ReadBody(k, KeyConditionBytes(), 992));
  EXPECT_EQ(k.m_byFacingRelative, 1);
  EXPECT_EQ(k.m_sMaxHold, 40);
  EXPECT_EQ(k.m_byCombination, 2);
  ASSERT_EQ(k.m_vecKeys.Count(), 19);
  EXPECT_EQ(k.m_vecKeys[4], 1);
  EXPECT_EQ(Hex(testkit::BodyBytes(k)), Hex(KeyConditionBytes()));
}

TEST_F(Golden, FlowCommandLoadsAndWritesBack) {
  FlowCommand c;
  ASSERT_TRUE(testkit::ReadBody(c, CommandBytes(), 992));
  EXPECT_EQ(c.m_byKind, 20);
  EXPECT_EQ(c.m_sUseTime, 25);
  EXPECT_EQ(c.m_sUseTimeStep, -1);
  EXPECT_EQ(c.m_byZeroUseTime, 1);
  EXPECT_EQ(c.m_sSound, 3);
  EXPECT_EQ(c.m_byScreenOnly, 0);
  EXPECT_EQ(c.m_sAnime, 4);
  ASSERT_TRUE(c.m_Move);
  EXPECT_EQ(c.m_Move->m_sAngle, 45);
  EXPECT_FALSE(c.m_Shot);
  EXPECT_FALSE(c.m_CondList);
  ASSERT_EQ(c.m_vecParams.Count(), 1);
  EXPECT_EQ(c.m_vecParams[0], -5);
  EXPECT_EQ(Hex(testkit::BodyBytes(c)), Hex(CommandBytes()));
}

// The default stage record, normalized as the working record, by hand.
std::vector<std::uint8_t> DefaultBlockBody() {
  ByteBuilder b;
  b.I32(18).I8(0).I16(0).I8(0).I8(0).I16(0).I8(0).I16(0).I8(0).I8(0).I8(0).I16(0);
  b.I8(0).U8(255).I8(0).I32(0).I8(0).I16(0).I8(0);  // hit 0: a block without graphic never collides
  b.I32(1).Str("").I16(0).I16(0);
  b.I32(11);
  for (int i = 0; i < 11; ++i) b.U8(0);
  b.I32(0);
  return b.Get();
}

std::vector<std::uint8_t> DefaultCharaBody() {
  ByteBuilder b;
  b.I32(53);
  b.I8(0).I16(0);                          // template
  b.I8(0).I8(0).I8(0).I8(0);               // cond mode, once, dir, extra copies
  b.I16(0).I16(0).I16(0).I16(0).I8(0).I8(0);  // offsets, mirrors
  b.I16(0).I8(1).I16(0).I16(0);            // graphic, kind 1, row, anime set
  b.I8(3).I8(0).I16(0).I8(0).I8(1);        // priority 3, transparent, appear effect, option, mode 1
  b.I16(0).I8(0).I8(0).I16(0);             // defeat effect, mode, icon show, icon
  b.I8(1).I8(0).I8(1).I8(0).I8(0).I8(1);   // controller 1, input, kind 1, search, move type, facing 1
  b.I8(0).I8(0).I8(0).I8(1).I8(0).I8(0).I8(0);  // invincible, colour, block chara, scale 1, sync, sight
  b.I32(10).I32(0).I16(10).I8(0).I32(0).I8(0).I16(0);  // HP 10, SP, speed 10, box A, power, impact, hit effect
  b.I32(0).I8(0).I32(0).I8(1).I8(0).I16(0).I8(0).I8(0);  // defence .. activation mode
  b.I32(1).Str("").I16(0).I16(0).I32(0);
  b.I32(37);
  for (int i = 0; i < 37; ++i) b.U8(0);
  b.I32(0).I32(0);
  return b.Get();
}

std::vector<std::uint8_t> DefaultItemBody() {
  ByteBuilder b;
  b.I32(17).I8(0).I16(0).I8(0).I8(0).I16(0).I16(0).I16(0).I8(2).I16(0);
  b.I8(6).I8(0).I8(0).I16(0).I8(1).I8(0).I8(1).I16(0);
  b.I32(1).Str("").I16(0).I16(0);
  b.I32(13);
  for (int i = 0; i < 13; ++i) b.U8(0);
  b.I32(0).I32(0);
  return b.Get();
}

std::vector<std::uint8_t> DefaultStageFile() {
  ByteBuilder b;
  b.I32(992).I32(72);
  b.I32(0).I32(0).I32(0).I32(0);                   // width, reserved, reserved, height
  b.I32(0).I32(0).I32(0).I32(0);                   // limits in force
  b.I32(-20).I32(-1).I32(-15).I32(-1);             // limits held by width and height 0
  b.I32(60).I32(0).I32(200).I32(20);               // fps, time limit
  b.I32(0).I32(0).I32(0).I32(0);                   // auto scroll
  b.F64(0.4).I32(10).I32(0).I32(0).I32(0).I32(0);  // gravity, speed, shot checks, music
  b.I32(1).I32(0).I32(0).I32(1).I32(0).I32(0);     // priority .. replay
  b.I32(0).I32(1).I32(1).I32(1);                   // captions
  for (int v : {16, 24, 16, 16, 16, 24, 16, 16, 12, 8, 16, 16, 1, 0, 1, 0}) b.I32(v);
  for (int i = 0; i < 8; ++i) b.I32(0);            // overlay modes and colours
  for (int v : {16, 24, 16, 16, 12, 24, 12, 16, 30, 30, 1, 0, 1, 0, 28, 28}) b.I32(v);
  for (int i = 0; i < 8; ++i) b.I32(16);
  b.I32(1).I32(0).I32(0);                          // reserved 3, extra scroll
  b.I32(10).F64(10.0).F64(100.0).F64(60.0).F64(0.4 / 100.0).F64(6.0).I32(80);
  b.I32(1).I32(30).I32(0).I32(30).I32(0);
  b.I32(1).Str("");
  b.I32(5).I32(1).I32(1).I32(1).I32(1).I32(1);
  for (int i = 0; i < 3; ++i) {
    b.I32(8);
    for (int k = 0; k < 8; ++k) b.I32(0);
    b.I32(0);
  }
  b.I32(8).I32(1).I32(1).I32(1).I32(1).I32(0).I32(0).I32(0).I32(0).I32(0);
  b.I32(8).I32(1).I32(1).I32(1).I32(1).I32(10).I32(10).I32(10).I32(10).I32(0);
  b.I32(2).Bytes(DefaultBlockBody()).Bytes(DefaultBlockBody());
  b.I32(2).Bytes(DefaultCharaBody()).Bytes(DefaultCharaBody());
  b.I32(2).Bytes(DefaultItemBody()).Bytes(DefaultItemBody());
  b.I32(0).I32(0).I32(0);
  b.I32(1).I32(12).I32(1).I32(1).I32(16).I32(0).F64(0.1).F64(0.1).I32(0).I32(0);
  b.F64(0).F64(0).F64(0).F64(0).I32(1).Str("");
  b.I32(0);
  b.I32(123456789);
  return b.Get();
}

TEST_F(Golden, DefaultStageRecordWithTrailer) {
  ASSERT_TRUE(WorkingStage().Save("data\\levx\\default.levx_000"));
  auto written = testkit::ReadFile(dir / "data/levx/default.levx_000");
  EXPECT_EQ(Hex(written), Hex(DefaultStageFile()));

  testkit::WriteFile(dir / "data/levx/hand.levx_000", DefaultStageFile());
  WorkingStage().m_nWidth = 77;
  ASSERT_TRUE(WorkingStage().Load("data\\levx\\hand.levx_000"));
  EXPECT_EQ(WorkingStage().m_nWidth, 0);
  EXPECT_EQ(WorkingStage().m_vecCharaPalette.Count(), 2);
  EXPECT_EQ(WorkingStage().m_vecLayers[0].m_nFillColor, 1);
  ASSERT_TRUE(WorkingStage().Save("data\\levx\\again.levx_000"));
  EXPECT_EQ(Hex(testkit::ReadFile(dir / "data/levx/again.levx_000")), Hex(DefaultStageFile()));
}

}  // namespace
