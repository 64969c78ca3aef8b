#!/usr/bin/env bash
# Builds and runs the drawing benchmark: the same work through our software
# devices and through pixman, checked to draw the same picture, then timed.
# Prints a table of ours / pixman per case; cases above 1.5x are flagged.
#   scripts/bench.sh [google benchmark flags, e.g. --benchmark_repetitions=5]
# Exit status: 1 when a picture differs from pixman's, 2 when a case misses
# the 1.5x target.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-bench -G Ninja -DMORVANE_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j "$jobs" --target bench_pixman_compare
exec build-bench/bench/bench_pixman_compare "$@"
