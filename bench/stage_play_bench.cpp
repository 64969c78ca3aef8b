// Frames per second of the stage's play step on a busy generated stage:
// 200x30 blocks, 150 characters walking and a steady 300 shots in flight,
// headless (no drawing pass at all). Target: 4,000 frames/s or more.
// BM_StageFrame times the same play step followed by the busy drawn frame
// of busy_frame.h in each back-end and depth (d3d 0: the DirectDraw-like
// device, 1: the Direct3D-like one). Target: a median under 2 ms.
// On a busy machine pin it to one core: taskset -c 7 bench_stage_play
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "busy_frame.h"
#include "core/record.h"
#include "project/system_data.h"
#include "stage/shot_object.h"
#include "stage/stage_scene.h"
#include "stagedata/stage_record.h"

namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 30;
constexpr int kCharas = 150;
constexpr int kShots = 300;

BlockDef PlacedBlock(const StageRecord& s, int kind, int x, int y) {
  BlockDef b = s.m_vecBlockPalette[static_cast<std::size_t>(kind)];
  b.m_sX = static_cast<std::int16_t>(x);
  b.m_sY = static_cast<std::int16_t>(y);
  return b;
}

// Two floor rows, a few ledges and columns, the hero at the left and the
// characters spread over the whole width on the floor and the ledges.
StageRecord BusyStage() {
  StageRecord s;
  s.SetDefaults();
  s.m_strName = "bench";
  s.m_nWidth = kWidth;
  s.m_nHeight = kHeight;
  s.m_nGameSpeed = 10;
  ResizeBlockList(s.m_vecBlockPalette, 2);
  s.m_vecBlockPalette[0].m_sGraphic = 0;
  s.m_vecBlockPalette[0].m_byHit = 0;
  s.m_vecBlockPalette[1].m_sGraphic = 1;
  s.m_vecBlockPalette[1].m_byHit = 1;
  for (int x = 0; x < kWidth; ++x) {
    s.m_vecPlacedBlocks.push_back(PlacedBlock(s, 1, x, kHeight - 1));
    s.m_vecPlacedBlocks.push_back(PlacedBlock(s, 1, x, kHeight - 2));
    if (x % 20 >= 8 && x % 20 < 14) s.m_vecPlacedBlocks.push_back(PlacedBlock(s, 1, x, kHeight - 8));
    if (x % 37 == 0) {
      for (int y = kHeight - 5; y < kHeight - 2; ++y) s.m_vecPlacedBlocks.push_back(PlacedBlock(s, 1, x, y));
    }
  }
  auto place = [&s](int x, int y, int controller) {
    CharaDef c;
    c.m_sX = static_cast<std::int16_t>(x);
    c.m_sY = static_cast<std::int16_t>(y);
    c.m_nHeldItem = -1;
    c.m_sGraphic = 1;
    c.m_byController = static_cast<std::uint8_t>(controller);
    c.m_byKind = static_cast<std::uint8_t>(controller == 0 ? 0 : 1);
    c.m_nMaxHp = 1000000;
    c.m_nPower = 0;
    c.m_byDir = 1;
    s.m_vecPlacedCharas.push_back(c);
  };
  place(1, kHeight - 3, 0);
  for (int i = 0; i < kCharas; ++i) {
    const int x = 3 + (i * 197) / kCharas;
    const int y = i % 3 == 0 ? kHeight - 9 : kHeight - 3 - (i % 2) * 4;
    place(x, y, 1);
  }
  s.SetGameSpeed(s.m_nGameSpeed);
  return s;
}

// Walks the characters back and forth; they run no flows otherwise.
class WalkHooks : public FlowHooks {
 public:
  int RunFlows(Chara& c, int dying) override {
    if (dying || c.IsHero()) return 0;
    c.m_dSpeedX += c.m_nDir == 1 ? 0.1 : -0.1;
    if (c.m_bTouchLeft) c.m_nDir = 1;
    if (c.m_bTouchRight) c.m_nDir = 0;
    return 0;
  }
};

// Tops the shots in flight up to kShots, fired by the characters in turn:
// slow, long-lived shots in a wave that pass through blocks.
void TopUpShots(StageScene& sc) {
  cEdShot s;
  s.m_sSpeed = 5;
  s.m_nPower = 0;
  s.m_byCount = 1;
  s.m_byDirection = 0;
  s.m_byTrajectory = 1;
  s.m_asTrajectoryParam[0] = 20;
  s.m_asTrajectoryParam[1] = 10;
  s.m_byPassBlocks = 1;
  s.m_byLimitedLife = 1;
  s.m_sLifeTime = 400;
  auto it = sc.m_Charas.begin();
  while (sc.m_Shots.size() < static_cast<std::size_t>(kShots) && !sc.m_Charas.empty()) {
    if (it == sc.m_Charas.end()) it = sc.m_Charas.begin();
    if (!it->m_bRemoved) sc.FireShots(*it, kCmdShot, s);
    ++it;
  }
}

struct Rig {
  StageRecord stage = BusyStage();
  SystemData sys;
  WalkHooks hooks;
  std::unique_ptr<StageScene> scene = std::make_unique<StageScene>();
  Rig() {
    sys.SetDefaults();
    scene->Attach(&stage, &sys);
    scene->SetHooks(&hooks);
  }
};

void BM_StagePlayFrame(benchmark::State& state) {
  Rig rig;
  if (!rig.scene->SetupStage(0, 1, 12345)) {
    state.SkipWithError("stage refused");
    return;
  }
  StageScene& sc = *rig.scene;
  sc.m_nState = 2;  // play, as the start captions leave it
  TopUpShots(sc);
  for (int i = 0; i < 30; ++i) sc.StatePlay({});  // let everything land
  std::size_t charas = 0, shots = 0;
  std::int64_t frames = 0;
  for (auto _ : state) {
    if (sc.m_Shots.size() < static_cast<std::size_t>(kShots)) {
      state.PauseTiming();
      TopUpShots(sc);
      state.ResumeTiming();
    }
    charas += sc.m_Charas.size();
    shots += sc.m_Shots.size();
    benchmark::DoNotOptimize(sc.StatePlay({}));
    ++frames;
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  if (frames > 0) {
    state.counters["charas"] = static_cast<double>(charas) / static_cast<double>(frames);
    state.counters["shots"] = static_cast<double>(shots) / static_cast<double>(frames);
  }
}
BENCHMARK(BM_StagePlayFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The play step and the busy drawn frame, one after the other, per frame.
void BM_StageFrame(benchmark::State& state) {
  busy_frame::Layer layer(int(state.range(0)), int(state.range(1)));
  if (!layer.ok) {
    state.SkipWithError("the layer did not start");
    return;
  }
  Rig rig;
  if (!rig.scene->SetupStage(0, 1, 12345)) {
    state.SkipWithError("stage refused");
    return;
  }
  StageScene& sc = *rig.scene;
  sc.m_nState = 2;  // play, as the start captions leave it
  TopUpShots(sc);
  for (int i = 0; i < 30; ++i) sc.StatePlay({});
  int n = 0;
  for (auto _ : state) {
    if (sc.m_Shots.size() < static_cast<std::size_t>(kShots)) {
      state.PauseTiming();
      TopUpShots(sc);
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(sc.StatePlay({}));
    layer.Frame(n++);
  }
}
BENCHMARK(BM_StageFrame)
    ->ArgsProduct({{0, 1}, {16, 32}})
    ->Args({0, 8})
    ->ArgNames({"d3d", "bpp"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  InitRecordGlobals();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
