#!/usr/bin/env bash
# Builds (Release, in build-bench/) and runs the benchmarks:
# - the whole player, headless and unpaced, on each stage of the demo: its
#   frames per second and the peak memory of the run;
# - the drawing benchmark: the same work through our software devices and
#   through pixman, checked to draw the same picture, then timed; a table of
#   ours / pixman per case, cases above 1.5x flagged.
#   scripts/bench.sh [google benchmark flags, e.g. --benchmark_repetitions=5]
# Exit status: 1 when a picture differs from pixman's (or a player run
# failed), 2 when a case misses the 1.5x target.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
frames=${MORVANE_BENCH_FRAMES:-1200}
cmake -S . -B build-bench -G Ninja -DMORVANE_BENCH=ON -DMORVANE_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j "$jobs" --target bench_pixman_compare bench_player_fps morvane-player make_demo_project
demo=build-bench/demo
build-bench/tools/make_demo_project/make_demo_project "$demo" >/dev/null
stages=()
for f in "$demo"/data/levx/*.levx_*; do
  name=${f#"$demo"/}
  stages+=("${name%_*}")
done
build-bench/bench/bench_player_fps build-bench/morvane-player "$demo" "$frames" "${stages[@]}" || exit 1
echo
exec build-bench/bench/bench_pixman_compare "$@"
