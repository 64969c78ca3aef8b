#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while.
#   scripts/fuzz.sh [seconds per target]
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-60}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DMORVANE_FUZZ=ON -DMORVANE_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-fuzz -j "$(nproc)"
for t in build-fuzz/fuzz/fuzz_*; do
  [ -x "$t" ] || continue
  echo "== $t"
  mkdir -p "build-fuzz/corpus/$(basename "$t")"
  "$t" -max_total_time="$secs" -rss_limit_mb=2048 "build-fuzz/corpus/$(basename "$t")"
done
