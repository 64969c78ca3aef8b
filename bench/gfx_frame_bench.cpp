// One stage-like frame drawn headless through the graphics layer: 300 block
// blits, 50 keyed sprites, 200 glyphs of cached text, one full-screen
// translucent blit and one lens, then presentation (busy_frame.h). The
// play step and this frame together are timed by bench_stage_play, whose
// target is a median under 2 ms in every mode.
//
//   bench_gfx_frame [google benchmark flags, e.g. --benchmark_repetitions=5]
#include <benchmark/benchmark.h>

#include "busy_frame.h"
#include "core/record.h"

namespace {

using busy_frame::Layer;

void StageFrame(benchmark::State& state) {
  InitRecordGlobals();
  Layer layer(int(state.range(0)), int(state.range(1)));
  if (!layer.ok) {
    state.SkipWithError("the layer did not start");
    return;
  }
  int n = 0;
  for (auto _ : state) layer.Frame(n++);
}

}  // namespace

BENCHMARK(StageFrame)->ArgsProduct({{0, 1}, {16, 32}})->ArgNames({"d3d", "bpp"})->Unit(benchmark::kMillisecond);
BENCHMARK(StageFrame)->Args({0, 8})->ArgNames({"d3d", "bpp"})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
