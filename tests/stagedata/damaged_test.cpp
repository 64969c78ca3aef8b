// Damaged and hostile input: every refusal has a report line, nothing
// crashes, hangs or allocates without bound.
#include <gtest/gtest.h>

#include <cstring>

#include "core/report.h"
#include "stagedata/common_palette.h"
#include "stagedata/stage_context.h"
#include "stagedata/stage_file.h"
#include "stagedata/stage_record.h"
#include "tests/support/stage_builder.h"
#include "tests/support/testkit.h"

using testkit::ByteBuilder;

namespace {

class Damaged : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::ResetStageGlobals();
    std::filesystem::create_directories(dir / "data/levx");
  }

  // A small stage with every kind of element: palettes, placed objects,
  // flows with conditions, key conditions and all three blocks.
  std::vector<std::uint8_t> SmallStageFile() {
    StageRecord s = testkit::MakeDemoStage();
    s.m_vecPlacedBlocks.resize(2);
    CharaDef& tmpl = s.m_vecCharaPalette[1];
    tmpl.m_vecConditions.emplace_back();
    FlowDef& flow = tmpl.m_vecFlows[0];
    flow.m_vecConditions.emplace_back();
    flow.m_vecKeyConditions.emplace_back();
    FlowCommand shot;
    shot.m_byKind = 11;
    shot.m_Shot.Create();
    flow.m_vecCommands.push_back(shot);
    FlowCommand op;
    op.m_byKind = 16;
    op.m_CondList.Create().m_vecConditions.emplace_back();
    flow.m_vecCommands.push_back(op);
    EXPECT_TRUE(testkit::SaveStage(s, "data\\levx\\small.levx_000"));
    return testkit::ReadFile(dir / "data/levx/small.levx_000");
  }

  // Reads stage bytes straight into the working record (no trailer check).
  bool ReadStage(const std::vector<std::uint8_t>& bytes) {
    auto f = RecordFile::FromBytes(bytes, "data\\levx\\x.levx_000");
    std::int32_t version = 0;
    if (!f->ReadInt32(version)) return false;
    g_nFileVersion = version;
    WorkingStage().Read(*f);
    return f->Ok();
  }

  testkit::ScratchDir dir;
};

TEST_F(Damaged, StageTruncatedAtEveryOffsetIsRefused) {
  auto full = SmallStageFile();
  ASSERT_TRUE(ReadStage(full));
  for (std::size_t n = 4; n + 4 < full.size(); ++n) {
    std::vector<std::uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_FALSE(ReadStage(cut)) << "accepted when cut at " << n;
  }
  auto lines = testkit::ReportLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("data\\levx\\x.levx_000"), std::string::npos);
}

TEST_F(Damaged, HostileCountsAtEveryOffsetNeverCrash) {
  auto full = SmallStageFile();
  for (std::int32_t bad : {-1, 0x7FFFFFFF}) {
    for (std::size_t i = 4; i + 4 <= full.size(); ++i) {
      auto bytes = full;
      std::memcpy(bytes.data() + i, &bad, 4);
      testkit::ResetQuit();
      ReadStage(bytes);  // refused or repaired; never a crash or a huge allocation
    }
  }
}

TEST_F(Damaged, LoaderRefusesBadCountsWithItsMessage) {
  auto full = SmallStageFile();
  // The result-table count follows version, N, 420 bytes of settings, S and the name.
  const std::size_t resultCount = 4 + 4 + 420 + 4 + 4 + 5;
  for (std::int32_t bad : {0x7FFFFFFF, 0x40000000}) {
    auto bytes = full;
    std::memcpy(bytes.data() + resultCount, &bad, 4);
    testkit::WriteFile(dir / "data/levx/count.levx_000", bytes);
    testkit::Host().Clear();
    EXPECT_EQ(LoadStageFile("data\\levx\\count.levx_000", 0, nullptr, nullptr), 0);
    auto boxes = testkit::Host().Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "ステージファイル data\\levx\\count.levx_000 の読み込みに失敗しました！");
    EXPECT_EQ(g_bQuit, 0);
  }
  // A string length far past the end of the file (the stage name's).
  auto bytes = full;
  std::int32_t huge = 0x7FFFFFF0;
  std::memcpy(bytes.data() + 4 + 4 + 420 + 4, &huge, 4);
  EXPECT_FALSE(ReadStage(bytes));
}

TEST_F(Damaged, ValuesThatWouldReachDivisorsOrIndexesAreHeld) {
  StageRecord s = testkit::MakeDemoStage();
  s.m_nGameSpeed = 0;
  s.m_nShotChecksPerFrame = -5;
  s.m_vecPlacedCharas[1].m_nHeldItem = 7;
  s.m_vecPlacedCharas[1].m_sX = 500;
  ASSERT_TRUE(testkit::SaveStage(s, "data\\levx\\held.levx_000"));
  ASSERT_EQ(LoadStageFile("data\\levx\\held.levx_000", 0, nullptr, nullptr), 1);
  const StageRecord& w = WorkingStage();
  EXPECT_EQ(w.m_nGameSpeed, 1);
  EXPECT_EQ(w.m_nSpeedFactor, 1);
  EXPECT_EQ(w.m_nShotChecksPerFrame, 0);
  EXPECT_EQ(w.m_vecPlacedCharas[1].m_nHeldItem, -1);
  // A placed cell is read as stored: the set-up skips what lies outside the map.
  EXPECT_EQ(w.m_vecPlacedCharas[1].m_sX, 500);
}

// The reader refuses exactly the stages the engine cannot hold (one rule,
// StageSizeFits), each with one report line that names the size; a stage of
// no cells is read (the set-up refuses to play it).
TEST_F(Damaged, StageSizesTheEngineCannotHoldAreRefusedWithOneLine) {
  struct Case {
    int width, height;
    bool read;
  };
  const Case cases[] = {
      {100000, 15, false}, {4097, 15, false}, {4096, 15, true}, {-1, 15, false}, {20, -3, false},
      {2000, 600, true},  // a block map of 2048 x 620 cells: within the engine's 4M
      {4096, 600, false},  // 8192 x 620 cells
      {0, 15, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    EXPECT_EQ(StageSizeFits(c.width, c.height), c.read && c.width > 0 && c.height > 0);
    StageRecord s = testkit::MakeDemoStage();
    s.m_nWidth = c.width;
    s.m_nHeight = c.height;
    ASSERT_TRUE(testkit::SaveStage(s, "data\\levx\\size.levx_000"));
    testkit::ResetStageGlobals();
    EXPECT_EQ(LoadStageFile("data\\levx\\size.levx_000", 0, nullptr, nullptr), c.read ? 1 : 0);
    const std::string size = "stage size " + std::to_string(c.width) + " x " + std::to_string(c.height) + " refused";
    int naming = 0;
    for (const auto& l : testkit::ReportLines()) naming += l.find(size) != std::string::npos;
    EXPECT_EQ(naming, c.read ? 0 : 1);
  }
}

TEST_F(Damaged, UnknownCommandKindGetsNoParameters) {
  for (int itemFlag : {0, 1, 7}) {
    ByteBuilder b;
    b.I32(8).U8(static_cast<std::uint8_t>(itemFlag)).U8(200).I16(0).I16(0).U8(0).I16(0).U8(1).I16(0);
    b.I32(1).Str("").I32(0).I32(0).I32(0).I32(0);
    b.I32(3).I32(1).I32(2).I32(3);
    FlowCommand c;
    ASSERT_TRUE(testkit::ReadBody(c, b.Get(), 992));
    EXPECT_EQ(c.m_vecParams.Count(), 0);
    c.CheckPaletteRefs();
  }
  // An item flag other than 0 counts as item: item kind 10 takes 2 parameters.
  FlowCommand c;
  c.m_byItemFlag = 7;
  c.m_byKind = 10;
  c.Normalize();
  EXPECT_EQ(c.m_vecParams.Count(), 2);
}

TEST_F(Damaged, DeeplyNestedFlowsAreRefused) {
  // command -> flow -> command -> ... far deeper than any stage.
  ByteBuilder b;
  const int depth = 200;
  for (int i = 0; i < depth; ++i) {
    b.I32(8).U8(1).U8(1).I16(0).I16(0).U8(0).I16(0).U8(1).I16(0).I32(1).Str("");
    b.I32(0).I32(0).I32(0);
    b.I32(1);                                     // one nested flow
    b.I32(10);
    for (int k = 0; k < 10; ++k) b.U8(0);
    b.I32(0).I32(0).I32(0);                       // no name string, no lists...
    b.I32(1);                                     // ...but one command
  }
  FlowCommand c;
  EXPECT_FALSE(testkit::ReadBody(c, b.Get(), 992));
}

TEST_F(Damaged, SelfTemplateWithFlowsIsLeftAsItIs) {
  StageRecord s = testkit::MakeDemoStage();
  CharaDef& entry = s.m_vecCharaPalette[1];
  entry.m_byTemplateKind = 2;
  entry.m_sTemplateIndex = 1;
  entry.m_vecInherit.assign(37, 1);
  ItemDef selfItem;
  selfItem.m_vecTakeCommands = s.m_vecPlacedItems[0].m_vecTakeCommands;
  selfItem.m_byTemplateKind = 2;
  selfItem.m_sTemplateIndex = 1;
  selfItem.m_vecInherit.assign(13, 1);
  ResizeItemList(s.m_vecItemPalette, 1);
  s.m_vecItemPalette.push_back(selfItem);
  ASSERT_TRUE(testkit::SaveStage(s, "data\\levx\\self.levx_000"));
  ASSERT_EQ(LoadStageFile("data\\levx\\self.levx_000", 0, nullptr, nullptr), 1);
  EXPECT_EQ(WorkingStage().m_vecCharaPalette[1].m_vecFlows.Count(), 2);
  EXPECT_EQ(WorkingStage().m_vecItemPalette[1].m_vecTakeCommands.Count(), 1);
  EXPECT_EQ(WorkingStage().m_vecPlacedCharas[1].m_vecFlows.Count(), 2);
}

TEST_F(Damaged, CommonPaletteDamagedInputs) {
  CommonPaletteData palette;
  palette.m_vecCharas[0].m_vecFlows.emplace_back();
  ResizeCharaList(palette.m_vecCharas, 3);
  palette.m_vecCharas[2].m_nMaxHp = 44;
  ASSERT_TRUE(palette.Save("data\\CommonPalette.cpalx"));
  auto full = testkit::ReadFile(dir / "data/CommonPalette.cpalx");
  CommonPaletteData loaded;
  ASSERT_TRUE(loaded.Load("data\\CommonPalette.cpalx"));
  EXPECT_EQ(loaded.m_vecCharas[2].m_nMaxHp, 44);

  // In memory, as the opener hands the body to the reader.
  auto readBytes = [](const std::vector<std::uint8_t>& bytes) {
    auto f = RecordFile::FromBytes(bytes, "data\\CommonPalette.cpalx");
    std::int32_t version = 0;
    if (!f->ReadInt32(version)) return false;
    g_nFileVersion = version;
    CommonPaletteData p;
    p.Read(*f);
    return f->Ok();
  };
  ASSERT_TRUE(readBytes(full));
  for (std::size_t n = 4; n < full.size(); ++n) {
    EXPECT_FALSE(readBytes(std::vector<std::uint8_t>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n)))) << n;
  }
  for (std::int32_t bad : {-1, 0x7FFFFFFF}) {
    for (std::size_t i = 4; i + 4 <= full.size(); ++i) {
      auto bytes = full;
      std::memcpy(bytes.data() + i, &bad, 4);
      testkit::ResetQuit();
      readBytes(bytes);
    }
  }
  testkit::WriteFile(dir / "data/CommonPalette.cpalx", std::vector<std::uint8_t>(full.begin(), full.begin() + 3));
  EXPECT_FALSE(loaded.Load("data\\CommonPalette.cpalx"));
  auto bytes = full;
  std::int32_t newer = 993;
  std::memcpy(bytes.data(), &newer, 4);
  testkit::WriteFile(dir / "data/CommonPalette.cpalx", bytes);
  EXPECT_FALSE(loaded.Load("data\\CommonPalette.cpalx"));
  EXPECT_EQ(g_bNewerFile, 1);
}

}  // namespace
