#!/usr/bin/env bash
# Builds and runs the drawing benchmark: the same work through our software
# devices and through pixman, checked to draw the same picture, then timed
# in alternating rounds (ours and pixman back to back, medians of 5 rounds).
# Prints a table of ours / pixman per case; the target is 1.0 (at least as
# fast as pixman) and cases above it are flagged.
#   scripts/bench.sh [--rounds=N] [--seconds=S per timed run] [--filter=TEXT]
# On a busy machine pin it to one core: taskset -c 7 scripts/bench.sh
# Exit status: 1 when a picture differs from pixman's, 2 when a case misses
# the 1.0 target.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-bench -G Ninja -DMORVANE_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j "$jobs" --target bench_pixman_compare
exec build-bench/bench/bench_pixman_compare "$@"
