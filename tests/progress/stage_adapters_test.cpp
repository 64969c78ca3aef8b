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
