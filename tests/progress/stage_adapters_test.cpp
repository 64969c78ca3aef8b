#include <gtest/gtest.h>

#include <filesystem>

#include "progress/progress_data.h"
#include "progress/replay.h"
#include "progress/stage_adapters.h"
#include "tests/support/frontend_kit.h"
#include "tests/support/testkit.h"

using namespace testkit;

// A replay file carries a real stage: saved from the working stage, loaded
// into both the working and the as-loaded record.
TEST(StageAdapters, ReplayCarriesTheStage) {
  ScratchDir dir;
  std::filesystem::create_directories(dir / "user_data/rcdx");
  ScopedProjectSettings project;
  StageRecord working, asLoaded;
  working.m_strName = "Hill";
  asLoaded.m_strName = "Hill";
  StageRecordReplayPart part(working, asLoaded);
  ReplayRecord rec;
  const std::int16_t k[2] = {1, 2};
  rec.RecordFrame(k);
  ProgressData snap;
  ASSERT_TRUE(SaveReplayFile("user_data\\rcdx\\s.rcdx_992", rec, part, snap));

  StageRecord w2, a2;
  w2.m_strName = "other";
  StageRecordReplayPart part2(w2, a2);
  ReplayRecord back;
  ProgressData progress;
  ASSERT_TRUE(LoadReplayFile("user_data\\rcdx\\s.rcdx_992", back, part2, progress));
  EXPECT_EQ(w2.m_strName, "Hill");
  EXPECT_EQ(a2.m_strName, "Hill");
  EXPECT_EQ(PlayedFrames(back), 1);

  // A file cut short is refused and leaves both stage records as they were,
  // although its stage part was read into the working record.
  auto bytes = ReadFile(dir / "user_data/rcdx/s.rcdx_992");
  bytes.resize(bytes.size() - 6);
  WriteFile(dir / "user_data/rcdx/cut.rcdx_992", bytes);
  StageRecord w3, a3;
  w3.m_strName = "kept";
  w3.m_nWidth = 77;
  {
    StageRecordReplayPart reader(w3, a3);
    ReplayRecord none;
    ProgressData p3;
    EXPECT_FALSE(LoadReplayFile("user_data\\rcdx\\cut.rcdx_992", none, reader, p3));
  }
  EXPECT_EQ(w3.m_strName, "kept");
  EXPECT_EQ(w3.m_nWidth, 77);
  EXPECT_EQ(a3.m_strName, "");
}

TEST(StageAdapters, CarriedCharacterKeepsItsDefinition) {
  ScratchDir dir;
  ScopedProjectSettings project;
  UseCharaDefForCarriedCharacters();
  ProgressData p;
  auto* def = dynamic_cast<CarriedCharaDef*>(p.m_vecCharas.At(0).m_pDef.get());
  ASSERT_NE(def, nullptr);
  def->m_def.m_strName = "Hero";
  def->m_def.m_byTemplateKind = 2;
  ASSERT_TRUE(p.Save("p.dat"));
  ProgressData back;
  ASSERT_TRUE(back.Load("p.dat"));
  auto* got = dynamic_cast<CarriedCharaDef*>(back.m_vecCharas.At(0).m_pDef.get());
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->m_def.m_strName, "Hero");
  EXPECT_EQ(got->m_def.m_byTemplateKind, 2);
  SetCarriedDefinitionFactory({});
}

// A replay written by our writers in the layout of an older version is read
// back whole by the reader of that version: its stage with the flows and
// every block of their commands, the keys, the seed, the choices (stored
// from 974) and the progress snapshot (stored from 173), every byte taken.
TEST(StageAdapters, AReplayWrittenInTheLayoutOfAnOlderVersionReadsBackWhole) {
  ScratchDir dir;
  std::filesystem::create_directories(dir / "user_data/rcdx");
  ScopedProjectSettings project;
  for (int version : {0, 100, 172, 173, 500, 763, 764, 765, 766, 777, 778, 781, 930, 931, 973, 974, RecordVersion}) {
    SCOPED_TRACE(version);
    StageRecord working;
    working.m_strName = "Old";
    CharaDef hero;
    hero.m_byController = 0;
    hero.m_sGraphic = 1;
    hero.m_sX = 2;
    hero.m_sY = 3;
    FlowDef flow;
    FlowCommand operation;
    operation.m_byKind = 16;  // flow operation, with its condition-list block
    operation.m_CondList.Create();
    operation.m_CondList->m_vecConditions.emplace_back();
    flow.m_vecCommands.push_back(operation);
    hero.m_vecFlows.push_back(flow);
    working.m_vecPlacedCharas.push_back(hero);
    StageRecord asLoaded = working;
    StageRecordReplayPart part(working, asLoaded);
    ReplayRecord rec;
    rec.m_nSeed = 77;
    const std::int16_t k[2] = {1, 2};
    for (int i = 0; i < 5; ++i) rec.RecordFrame(k);
    rec.PushValue(3);
    ProgressData snap;
    snap.m_nScore = 31;
    const std::string name = "user_data\\rcdx\\v" + std::to_string(version) + ".rcdx_992";
    g_nDataVersion = version;
    for (DataRecord* r : std::initializer_list<DataRecord*>{&working, &asLoaded, &rec, &snap})
      r->RegisterFields(version);
    const bool saved = SaveReplayFile(name, rec, part, snap);
    g_nDataVersion = RecordVersion;
    for (DataRecord* r : std::initializer_list<DataRecord*>{&working, &asLoaded, &rec, &snap})
      r->RegisterFields(RecordVersion);
    ASSERT_TRUE(saved);

    StageRecord w2, a2;
    StageRecordReplayPart part2(w2, a2);
    ReplayRecord back;
    ProgressData progress;
    progress.m_nScore = 99;
    const std::size_t before = ReportLines().size();
    ASSERT_TRUE(LoadReplayFile(name, back, part2, progress));
    EXPECT_EQ(ReportLines().size(), before) << "every byte is read";
    EXPECT_EQ(w2.m_strName, "Old");
    ASSERT_EQ(w2.m_vecPlacedCharas.Count(), 1);
    EXPECT_EQ(w2.m_vecPlacedCharas[0].m_sY, 3);
    ASSERT_EQ(w2.m_vecPlacedCharas[0].m_vecFlows.Count(), 1);
    EXPECT_TRUE(w2.m_vecPlacedCharas[0].m_vecFlows[0].m_vecCommands[0].m_CondList);
    EXPECT_EQ(back.m_nSeed, 77);
    EXPECT_EQ(back.m_nFileVersion, version);
    EXPECT_EQ(PlayedFrames(back), 5);
    EXPECT_EQ(back.PopValue(), version >= 974 ? 3 : 0);
    EXPECT_EQ(progress.m_nScore, version >= 173 ? 31 : 99);
  }
}
