#!/usr/bin/env bash
# Builds (Release, in build-bench/) and runs the benchmarks:
# - the whole player, headless and unpaced, on the demo's title and on each
#   of its stages: its frames per second and the peak memory (medians of
#   3 rounds),
#   then the crowded stage (bench_crowd_stage: 100 walkers firing rings of
#   shots at each other, a hit and its sound every few shots) played paced:
#   its frames per second (60 asked for) and whether it plays the same
#   frames and state hashes as unpaced;
#   then the start-up to the title's first frame (median of 9 runs);
# - the drawing benchmark: the same work through our software devices and
#   through pixman, checked to draw the same picture, then timed in
#   alternating rounds (ours and pixman back to back, medians of 5 rounds).
#   It prints a table of ours / pixman per case; the target is 1.0 (at least
#   as fast as pixman) and cases above it are flagged.
#   scripts/bench.sh [--rounds=N] [--seconds=S per timed run] [--filter=TEXT]
#   scripts/bench.sh --smoke   builds every benchmark in build/ (the test
#     build) and runs each one once, briefly: it shows they build and start
#     (CI runs it); times mean nothing there and are not judged.
#     MORVANE_SMOKE_BUILD=DIR uses another build folder.
# MORVANE_BENCH_FRAMES sets the frames of each player run (1200), and
# MORVANE_BENCH_PACED_FRAMES those of the paced run (600, ten seconds).
# MORVANE_BENCH_BEFORE=PLAYER measures that player too, side by side (an
# older build: its runs alternate with this build's).
# On a busy machine pin it to one core: taskset -c 7 scripts/bench.sh
# Exit status: 1 when a picture differs from pixman's (or a player run
# failed, or a benchmark did not start), 2 when a case misses the 1.0 target.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
targets=(bench_pixman_compare bench_player_fps bench_gfx_frame bench_stage_play bench_crowd_stage morvane-player
         make_demo_project)

demo_stages() {
  local demo=$1 f name
  stages=()
  for f in "$demo"/data/levx/*.levx_*; do
    name=${f#"$demo"/}
    stages+=("${name%_*}")
  done
}

if [ "${1:-}" = "--smoke" ]; then
  build=${MORVANE_SMOKE_BUILD:-build}
  cmake -S . -B "$build" -G Ninja -DMORVANE_BENCH=ON >/dev/null
  cmake --build "$build" -j "$jobs" --target "${targets[@]}"
  demo=$build/bench-demo
  rm -rf "$demo"
  "$build"/tools/make_demo_project/make_demo_project "$demo" >/dev/null
  "$build"/bench/bench_crowd_stage "$demo"
  demo_stages "$demo"
  echo "== bench_player_fps (30 frames a run, 1 start-up run)"
  "$build"/bench/bench_player_fps --startup-runs=1 --rounds=1 --paced=data/levx/Crowd.levx --paced-frames=30 \
    "$build"/morvane-player "$demo" 30 "${stages[@]}"
  echo "== bench_pixman_compare (1 round)"
  rc=0
  "$build"/bench/bench_pixman_compare --rounds=1 --seconds=0.01 || rc=$?
  # 2 is a case above the time target: not judged on a shared CI machine.
  [ "$rc" -eq 0 ] || [ "$rc" -eq 2 ] || exit 1
  echo "== bench_gfx_frame (once)"
  "$build"/bench/bench_gfx_frame --benchmark_min_time=0
  echo "== bench_stage_play (once)"
  "$build"/bench/bench_stage_play --benchmark_min_time=0
  echo "bench: every benchmark built and ran"
  exit 0
fi

frames=${MORVANE_BENCH_FRAMES:-1200}
before=()
[ -n "${MORVANE_BENCH_BEFORE:-}" ] && before=(--before="$MORVANE_BENCH_BEFORE")
cmake -S . -B build-bench -G Ninja -DMORVANE_BENCH=ON -DMORVANE_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j "$jobs" --target "${targets[@]}"
demo=build-bench/demo
rm -rf "$demo"
build-bench/tools/make_demo_project/make_demo_project "$demo" >/dev/null
build-bench/bench/bench_crowd_stage "$demo"
demo_stages "$demo"
build-bench/bench/bench_player_fps "${before[@]}" --paced=data/levx/Crowd.levx \
  --paced-frames="${MORVANE_BENCH_PACED_FRAMES:-600}" build-bench/morvane-player "$demo" "$frames" "${stages[@]}" || exit 1
echo
exec build-bench/bench/bench_pixman_compare "$@"
