// The stage file: a real stage built with our writers and loaded on the
// loading thread, the trailer check, refusals and the replay part.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "core/report.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "stagedata/stage_context.h"
#include "stagedata/stage_file.h"
#include "stagedata/stage_record.h"
#include "tests/support/stage_builder.h"
#include "tests/support/testkit.h"

namespace {

class StageFile : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::ResetStageGlobals();
    std::filesystem::create_directories(dir / "data/levx");
  }
  void TearDown() override { SetStageLoadPump({}); }

  void SaveDemo(const std::string& path) {
    StageRecord demo = testkit::MakeDemoStage();
    ASSERT_TRUE(testkit::SaveStage(demo, path));
    WorkingStage().SetDefaults();
  }

  testkit::ScratchDir dir;
};

TEST_F(StageFile, DemoStageLoadsOnTheLoadingThreadWithInheritance) {
  SaveDemo("data\\levx\\demo.levx_001");
  int pumps = 0;
  SetStageLoadPump([&] {
    ++pumps;
    return 1;
  });
  StageRecord& asLoaded = LoadedStage();
  CharaDef hero;
  ASSERT_EQ(LoadStageFile("data\\levx\\demo.levx", 1, &asLoaded, &hero), 1);
  EXPECT_EQ(g_strStageFile, "data\\levx\\demo.levx_001");

  StageRecord& w = WorkingStage();
  EXPECT_EQ(w.m_nWidth, 40);
  EXPECT_EQ(w.m_vecPlacedBlocks.Count(), 40);
  EXPECT_EQ(w.m_vecPlacedBlocks[5].m_byHit, 1);
  ASSERT_EQ(w.m_vecPlacedCharas.Count(), 2);
  const CharaDef& enemy = w.m_vecPlacedCharas[1];
  EXPECT_EQ(enemy.m_nMaxHp, 30);  // inherited from the stage palette's entry 1
  EXPECT_EQ(enemy.m_sGraphic, 2);
  ASSERT_EQ(enemy.m_vecFlows.Count(), 2);
  EXPECT_EQ(enemy.m_vecFlows[0].m_vecCommands[0].m_byKind, 3);
  EXPECT_TRUE(enemy.m_vecFlows[0].m_vecCommands[0].m_Move);
  EXPECT_EQ(enemy.m_vecFlows[1].m_byTrigger, 5);
  EXPECT_EQ(enemy.m_vecFlows[1].m_vecCommands[0].m_vecParams.Count(), 1);
  ASSERT_EQ(w.m_vecPlacedItems.Count(), 1);
  EXPECT_EQ(w.m_vecPlacedItems[0].m_vecTakeCommands[0].m_vecParams.Count(), 1);
  EXPECT_EQ(w.m_vecPlacedItems[0].m_vecTakeCommands[0].m_vecParams[0], 2);

  // The as-loaded copy holds the settings alone; the hero is the first
  // player-controlled character.
  EXPECT_EQ(asLoaded.m_nWidth, 40);
  EXPECT_EQ(asLoaded.m_strName, "demo");
  EXPECT_TRUE(asLoaded.m_vecBlockPalette.empty());
  EXPECT_TRUE(asLoaded.m_vecPlacedCharas.empty());
  EXPECT_EQ(hero.m_byController, 0);
  EXPECT_EQ(hero.m_sX, 2);
  EXPECT_EQ(w.m_nSpeedFactor, 10);
}

TEST_F(StageFile, DamagedTrailerIsFatalAndLeavesTheWorkingRecord) {
  SaveDemo("data\\levx\\bad.levx_000");
  auto bytes = testkit::ReadFile(dir / "data/levx/bad.levx_000");
  bytes.back() ^= 0x5A;
  testkit::WriteFile(dir / "data/levx/bad.levx_000", bytes);
  WorkingStage().m_nWidth = 123;
  EXPECT_EQ(LoadStageFile("data\\levx\\bad.levx_000", 0, nullptr, nullptr), 0);
  auto boxes = testkit::Host().Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "ステージファイル data\\levx\\bad.levx_000 が破損しています！");
  EXPECT_EQ(g_bQuit, 1);
  bool closeRequested = false;
  for (const auto& m : testkit::Host().Posted()) closeRequested |= (m.message == platform::WM_CLOSE);
  EXPECT_TRUE(closeRequested);
  EXPECT_EQ(WorkingStage().m_nWidth, 123);
}

TEST_F(StageFile, NewerVersionIsRefusedWithTheNewerFileSentence) {
  SaveDemo("data\\levx\\new.levx_000");
  auto bytes = testkit::ReadFile(dir / "data/levx/new.levx_000");
  for (std::int32_t version : {993, static_cast<std::int32_t>(0x80000000u)}) {
    testkit::Host().Clear();
    std::memcpy(bytes.data(), &version, 4);
    testkit::WriteFile(dir / "data/levx/new.levx_000", bytes);
    EXPECT_EQ(LoadStageFile("data\\levx\\new.levx_000", 0, nullptr, nullptr), 0);
    auto boxes = testkit::Host().Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "ステージファイル data\\levx\\new.levx_000 の読み込みに失敗しました！\n"
              "実行ファイル(.exe)より上位のバージョンのファイルは使用できません。");
    EXPECT_EQ(g_bQuit, 0);
    EXPECT_EQ(g_bNewerFile, 1);
  }
}

TEST_F(StageFile, StageWithoutHeroCannotBePlayed) {
  StageRecord s = testkit::MakeDemoStage();
  s.m_vecPlacedCharas[0].m_byController = 1;
  ASSERT_TRUE(testkit::SaveStage(s, "data\\levx\\nohero.levx_000"));
  EXPECT_EQ(LoadStageFile("data\\levx\\nohero.levx_000", 0, nullptr, nullptr), 0);
  auto boxes = testkit::Host().Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "主人公が配置されていないのでプレイできません！");
  EXPECT_EQ(g_bQuit, 1);
}

TEST_F(StageFile, FindLatestTakesTheHighestNumberOrFailsSilently) {
  EXPECT_EQ(LoadStageFile("data\\levx\\none.levx", 1, nullptr, nullptr), 0);
  EXPECT_TRUE(testkit::Host().Boxes().empty());
  SaveDemo("data\\levx\\pick.levx_001");
  StageRecord second = testkit::MakeDemoStage();
  second.m_nWidth = 41;
  ASSERT_TRUE(testkit::SaveStage(second, "data\\levx\\pick.levx_010"));
  EXPECT_EQ(FindLatestStageFile("data\\levx\\pick.dat"), "data\\levx\\pick.levx_010");
  ASSERT_EQ(LoadStageFile("data\\levx\\pick.levx", 1, nullptr, nullptr), 1);
  EXPECT_EQ(WorkingStage().m_nWidth, 41);
}

// A path given absolute (either separator) is kept relative to the working
// folder when it lies inside it; one outside it stays as given.
TEST_F(StageFile, AbsolutePathInsideTheWorkingFolderIsStoredRelative) {
  SaveDemo("data\\levx\\abs.levx_002");
  std::string root = platform::Utf8ToSjis(platform::WorkRoot().string());
  for (char sep : {'/', '\\'}) {
    std::string given = root;
    for (char& c : given) {
      if (c == '/') c = sep;
    }
    given += std::string(1, sep) + "data" + sep + "levx" + sep + "abs.levx";
    g_strStageFile.clear();
    ASSERT_EQ(LoadStageFile(given.c_str(), 1, nullptr, nullptr), 1) << given;
    EXPECT_EQ(g_strStageFile, "data\\levx\\abs.levx_002");
  }
  EXPECT_EQ(LoadStageFile("/nowhere/data/levx/abs.levx_002", 0, nullptr, nullptr), 0);
  EXPECT_EQ(g_strStageFile, "/nowhere/data/levx/abs.levx_002");
}

// A WM_QUIT taken at the load's first poll ends the load with 0 (no box,
// no report line) and says it was stopped.
// The poll runs only while the loading thread has not ended: a load that
// ended before its first poll has nothing to stop and loads. Which of the two
// a try was is seen from the poll itself; the tries go on until one was
// stopped (the load usually outlasts the moment until its first poll).
TEST_F(StageFile, QuitTakenDuringTheLoadStopsIt) {
  SaveDemo("data\\levx\\quit.levx_000");
  bool stopped = false;
  for (int attempt = 0; attempt < 100 && !stopped; ++attempt) {
    SCOPED_TRACE(attempt);
    int polls = 0;
    SetStageLoadPump([&] {
      ++polls;
      return 0;  // WM_QUIT at the first poll
    });
    const int result = LoadStageFile("data\\levx\\quit.levx_000", 0, nullptr, nullptr);
    EXPECT_LE(polls, 1);  // the quit ends the polling
    EXPECT_EQ(result, polls == 1 ? 0 : 1);
    EXPECT_EQ(StageLoadStopped(), polls == 1);
    stopped = polls == 1;
  }
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(testkit::Host().Boxes().empty());
  // The quit is no damage of the file: nothing is reported.
  EXPECT_TRUE(testkit::ReportLines().empty());
}

TEST_F(StageFile, OlderFilesWithAndWithoutTrailer) {
  StageRecord s = testkit::MakeDemoStage();
  // 173 writes a trailer that is read and not compared; 172 has none.
  for (int version : {173, 172}) {
    WorkingStage() = s;
    ASSERT_TRUE(testkit::SaveAsVersion(WorkingStage(), "data\\levx\\old.levx_000", version));
    auto bytes = testkit::ReadFile(dir / "data/levx/old.levx_000");
    std::int32_t last = 0;
    std::memcpy(&last, bytes.data() + bytes.size() - 4, 4);
    EXPECT_EQ(last == StageRecord::kTrailer, version == 173);
    if (version == 173) bytes.back() ^= 1;
    testkit::WriteFile(dir / "data/levx/old.levx_000", bytes);
    WorkingStage().SetDefaults();
    EXPECT_EQ(LoadStageFile("data\\levx\\old.levx_000", 0, nullptr, nullptr), 1) << version;
    EXPECT_EQ(WorkingStage().m_vecPlacedBlocks.Count(), 40);
    EXPECT_EQ(WorkingStage().m_vecStrings.Count(), 1000);  // text entries grow at 754
  }
}

// A stage written by our writers in the layout of any version, its flows
// holding every block a command can carry, is read back whole by the reader
// of that version: every byte taken, every list and nested list there, the
// placed cells as stored. (The blocks and sections that only some versions
// store: the condition-list block from 764 and its conditions from 766, the
// trailer from 173.)
TEST_F(StageFile, AStageWrittenInTheLayoutOfAnyVersionReadsBackWhole) {
  StageRecord s = testkit::MakeDemoStage();
  CharaDef c;
  c.m_byController = 1;
  c.m_sGraphic = 2;
  c.m_nHeldItem = -1;
  c.m_sX = -3;  // in the map's margin
  c.m_sY = 7;
  FlowDef flow;
  flow.m_byTrigger = 0;
  Condition cond;
  cond.m_byKind = 1;
  cond.m_nValue = 5;
  flow.m_vecConditions.push_back(cond);
  KeyCondition key;
  key.m_vecKeys[11] = 1;
  flow.m_vecKeyConditions.push_back(key);
  FlowCommand move;
  move.m_byKind = 3;
  move.m_Move.Create();
  FlowCommand shot;
  shot.m_byKind = 11;
  shot.m_Shot.Create();
  FlowCommand operation;
  operation.m_byKind = 16;
  operation.m_CondList.Create();
  operation.m_CondList->m_vecConditions.push_back(cond);
  flow.m_vecCommands = {move, shot, operation};
  c.m_vecFlows.push_back(flow);
  s.m_vecPlacedCharas.push_back(c);
  ItemDef item;
  item.m_sGraphic = 1;
  item.m_sX = 25;
  item.m_sY = 30;  // in the map's bottom margin
  FlowCommand change;
  change.m_byItemFlag = 1;
  change.m_byKind = 1;  // flow change: the flows it adds are nested in it
  change.m_vecFlows.push_back(flow);
  item.m_vecTakeCommands.push_back(change);
  s.m_vecPlacedItems.push_back(item);

  for (int version = 0; version <= RecordVersion; ++version) {
    WorkingStage() = s;
    g_nDataVersion = version;
    const std::vector<std::uint8_t> bytes = testkit::BodyBytes(WorkingStage());
    g_nDataVersion = RecordVersion;
    StageRecord back;
    ASSERT_TRUE(testkit::ReadBody(back, bytes, version)) << "version " << version;
    ASSERT_EQ(back.m_strName, "demo") << version;
    ASSERT_EQ(back.m_vecPlacedBlocks.Count(), 40) << version;
    ASSERT_EQ(back.m_vecPlacedCharas.Count(), 3) << version;
    ASSERT_EQ(back.m_vecPlacedItems.Count(), 2) << version;
    const CharaDef& bc = back.m_vecPlacedCharas[2];
    ASSERT_EQ(bc.m_sX, -3) << version;
    ASSERT_EQ(bc.m_sY, 7) << version;
    ASSERT_EQ(back.m_vecPlacedItems[1].m_sY, 30) << version;
    const CheckedArray<FlowDef>* flows[] = {&bc.m_vecFlows, &back.m_vecPlacedItems[1].m_vecTakeCommands[0].m_vecFlows};
    for (const CheckedArray<FlowDef>* list : flows) {
      ASSERT_EQ(list->Count(), 1) << version;
      const FlowDef& f = (*list)[0];
      ASSERT_EQ(f.m_vecConditions.Count(), 1) << version;
      ASSERT_EQ(f.m_vecKeyConditions.Count(), 1) << version;
      ASSERT_EQ(f.m_vecKeyConditions[0].m_vecKeys[11], 1) << version;
      ASSERT_EQ(f.m_vecCommands.Count(), 3) << version;
      ASSERT_TRUE(f.m_vecCommands[0].m_Move) << version;
      ASSERT_TRUE(f.m_vecCommands[1].m_Shot) << version;
      ASSERT_TRUE(f.m_vecCommands[2].m_CondList) << version;
      ASSERT_EQ(f.m_vecCommands[2].m_CondList->m_vecConditions.Count(), version >= 766 ? 1 : 0) << version;
    }
  }
}

// The settings block may count one entry per registered run (72, as the
// player writes it) or one per array element (99): the same bytes load the
// same stage. Other counts stay refused.
TEST_F(StageFile, SettingsCountPerRunOrPerElementReadTheSameBytes) {
  SaveDemo("data\\levx\\n72.levx_000");
  const auto original = testkit::ReadFile(dir / "data/levx/n72.levx_000");
  std::int32_t n = 0;
  std::memcpy(&n, original.data() + 4, 4);
  ASSERT_EQ(n, 72);
  auto resaved = [&](const char* name) {
    EXPECT_TRUE(testkit::SaveStage(WorkingStage(), std::string("data\\levx\\") + name));
    return testkit::ReadFile(dir / "data/levx" / name);
  };
  ASSERT_EQ(LoadStageFile("data\\levx\\n72.levx_000", 0, &LoadedStage(), nullptr), 1);
  const auto from72 = resaved("back72.levx_000");
  const int asLoadedWidth = LoadedStage().m_nWidth;

  struct Case {
    std::int32_t count;
    bool loads;
  } cases[] = {{99, true}, {98, false}, {100, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    auto bytes = original;
    std::memcpy(bytes.data() + 4, &c.count, 4);
    testkit::WriteFile(dir / "data/levx/n.levx_000", bytes);
    WorkingStage().SetDefaults();
    LoadedStage().SetDefaults();
    g_bQuit = 0;
    testkit::Host().Clear();
    ASSERT_EQ(LoadStageFile("data\\levx\\n.levx_000", 0, &LoadedStage(), nullptr), c.loads ? 1 : 0);
    if (!c.loads) continue;
    EXPECT_EQ(resaved("back.levx_000"), from72);  // written back with 72 entries, byte for byte
    EXPECT_EQ(LoadedStage().m_nWidth, asLoadedWidth);
    EXPECT_EQ(WorkingStage().m_nCharaBoxSizes[4], testkit::MakeDemoStage().m_nCharaBoxSizes[4]);
  }
  g_bQuit = 0;
}

TEST_F(StageFile, ReplayPartCarriesSettingsOfTheAsLoadedCopyAndListsOfTheWorkingRecord) {
  SaveDemo("data\\levx\\rep.levx_000");
  ASSERT_EQ(LoadStageFile("data\\levx\\rep.levx_000", 0, &LoadedStage(), &HeroDefinition()), 1);
  // Play changed the working record's settings; the replay keeps the stage's own.
  WorkingStage().m_nTimeLimit = 5;
  WorkingStage().m_vecLayers[0].m_nColor = 99;
  auto f = RecordFile::ForWriting("replay");
  WorkingStage().WriteForReplay(*f, LoadedStage());
  const auto& bytes = f->Bytes();

  StageRecord fromReplay;
  ASSERT_TRUE(testkit::ReadBody(fromReplay, bytes, 992));
  EXPECT_EQ(fromReplay.m_nTimeLimit, 200);
  EXPECT_EQ(fromReplay.m_vecLayers[0].m_nColor, 16);
  EXPECT_EQ(fromReplay.m_vecPlacedBlocks.Count(), 40);
  EXPECT_EQ(fromReplay.m_vecPlacedCharas.Count(), 2);
  EXPECT_EQ(fromReplay.FindHeroIndex(), 0);
  EXPECT_EQ(fromReplay.m_vecPlacedCharas[1].m_nMaxHp, 30);
  EXPECT_EQ(fromReplay.m_vecCharaPalette.Count(), WorkingStage().m_vecCharaPalette.Count());
}

}  // namespace
