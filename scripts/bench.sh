#!/usr/bin/env bash
# Builds (Release, in build-bench/) and runs the benchmarks:
# - the whole player, headless and unpaced, on each stage of the demo: its
#   frames per second and the peak memory of the run;
# - the drawing benchmark: the same work through our software devices and
#   through pixman, checked to draw the same picture, then timed in
#   alternating rounds (ours and pixman back to back, medians of 5 rounds).
#   It prints a table of ours / pixman per case; the target is 1.0 (at least
#   as fast as pixman) and cases above it are flagged.
#   scripts/bench.sh [--rounds=N] [--seconds=S per timed run] [--filter=TEXT]
# MORVANE_BENCH_FRAMES sets the frames of each player run (1200).
# On a busy machine pin it to one core: taskset -c 7 scripts/bench.sh
# Exit status: 1 when a picture differs from pixman's (or a player run
# failed), 2 when a case misses the 1.0 target.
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
