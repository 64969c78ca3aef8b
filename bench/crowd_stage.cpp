// bench_crowd_stage GAME_FOLDER: writes a crowded stage into a copy of the
// demo (data/levx/Crowd.levx_001): 100 walkers of two sides, starting four
// to a column, pacing a 40-block floor, each firing a ring of 8 shots every
// 0.3 to 1.2 seconds. The shots have no power and the walkers a million hit
// points, so every shot that meets a walker of the other side is a hit
// (each with its sound) and nobody falls: about 17 hits a frame on the
// whole, most of them in the frames where rings are fired among the
// walkers of the other side (up to some 900 in a frame).
#include <cstdio>
#include <filesystem>

#include "core/record.h"
#include "platform/fs.h"
#include "project/project_database.h"
#include "stagedata/common_palette.h"
#include "stagedata/database_sizes.h"
#include "stagedata/stage_context.h"
#include "stagedata/stage_record.h"
#include "tools/make_demo_project/demo_palette.h"
#include "tools/make_demo_project/demo_project.h"

namespace {

constexpr int kWidth = 40;
constexpr int kWalkers = 100;
// The walkers start over this many columns, four a column.
constexpr int kSpread = 25;
constexpr std::uint8_t kCmdWait = 1, kCmdShot = 11;

FlowCommand Command(std::uint8_t kind, std::int16_t useTime) {
  FlowCommand c;
  c.m_byKind = kind;
  c.m_sUseTime = useTime;
  return c;
}

// Eight shots around the walker, one every 45 degrees.
FlowCommand Ring() {
  FlowCommand c = Command(kCmdShot, 1);
  cEdShot& s = c.m_Shot.Create();
  s.m_byCount = 1;
  s.m_byVolleys = 7;
  s.m_sAngleStep = 45;
  s.m_sGraphic = demo::kGfxEnemyShot;
  s.m_sSpeed = 30;
  s.m_byLimitedLife = 1;
  s.m_sLifeTime = 3;
  s.m_byPassBlocks = 1;
  s.m_byScale = 2;  // 32 pixels: a shot meets a walker or two on its way
  s.m_nPower = 0;
  return c;
}

StageRecord CrowdStage() {
  StageRecord st = demo::MakeStage(0);
  st.m_strName = "Crowd";
  st.m_nWidth = kWidth;
  st.m_nScrollLimitRight = kWidth - 1;
  st.m_nStartCaption1 = st.m_nStartCaption2 = 0;
  st.m_nTimeLimitOn = 0;
  st.m_vecPlacedCharas.clear();
  st.m_vecPlacedItems.clear();
  st.m_vecPlacedBlocks.clear();
  const int floorRow = st.m_nHeight - 2;
  for (int x = 0; x < kWidth; ++x) {
    BlockDef b = CommonPalette().m_vecBlocks.At(demo::kPalGround);
    b.m_sX = static_cast<std::int16_t>(x);
    b.m_sY = static_cast<std::int16_t>(floorRow);
    b.m_byTemplateKind = 0;
    st.m_vecPlacedBlocks.push_back(b);
  }
  auto place = [&](int entry, int x) -> CharaDef& {
    CharaDef c = CommonPalette().m_vecCharas.At(entry);
    c.m_sX = static_cast<std::int16_t>(x);
    c.m_sY = static_cast<std::int16_t>(floorRow - 1);
    c.m_nHeldItem = -1;
    c.m_byTemplateKind = 0;
    st.m_vecPlacedCharas.push_back(c);
    return st.m_vecPlacedCharas.At(st.m_vecPlacedCharas.Count() - 1);
  };
  CharaDef& hero = place(demo::kPalHero, 2);
  hero.m_nMaxHp = 1000000;
  for (int i = 0; i < kWalkers; ++i) {
    CharaDef& w = place(demo::kPalWalker, 6 + (i * kSpread) / kWalkers);
    w.m_byKind = static_cast<std::uint8_t>(1 + i % 2);
    w.m_nMaxHp = 1000000;
    w.m_nPower = 0;
    w.m_byActivationArea = 3;
    w.m_byDir = static_cast<std::uint8_t>(i % 2);
    FlowDef fire;
    fire.m_byTrigger = 0;
    fire.m_vecCommands.push_back(Command(kCmdWait, static_cast<std::int16_t>(2 + i % 10)));
    fire.m_vecCommands.push_back(Ring());
    w.m_vecFlows.push_back(fire);
  }
  return st;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: bench_crowd_stage GAME_FOLDER\n", stderr);
    return 2;
  }
  InitRecordGlobals();
  g_ProjectDatabase = demo::MakeDatabase();
  SetDatabaseSizes(&g_ProjectDatabase);
  CommonPalette() = demo::MakeCommonPalette();
  platform::SetWorkRoot(std::filesystem::absolute(argv[1]));
  WorkingStage() = CrowdStage();
  if (!WorkingStage().Save("data\\levx\\Crowd.levx_001")) {
    std::fprintf(stderr, "bench_crowd_stage: cannot write data/levx/Crowd.levx_001 in %s\n", argv[1]);
    return 1;
  }
  return 0;
}
