#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (only the targets and the libraries
# they link) and runs every target for a bounded time, a few at once, each
# starting from its seed corpus in fuzz/seeds/<target>. The picture target
# runs once per drawing mode.
#   scripts/fuzz.sh [seconds per run] [runs at once] [executions per run]
#     (default 60 s, 4 at once; a run ends at its time or its executions,
#     whichever comes first; no limit on executions by default)
#   scripts/fuzz.sh --write-seeds   writes fuzz/seeds/ again with our own writers
#   scripts/fuzz.sh --build   only builds the targets and runs each once over
#     its seeds, no mutations (CI: shows they build, link and start)
# New inputs go to build-fuzz/corpus/<target>, findings to
# build-fuzz/findings/<run>/, each fuzzer's output to build-fuzz/logs/<run>.log.
# Exit status: 1 when a run found a fault.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--write-seeds" ]; then
  # The seeds are the normal build's (its text literals are Shift-JIS, as the player's).
  bash scripts/deps.sh
  cmake -S . -B build -G Ninja >/dev/null
  cmake --build build -j "$(nproc)" --target fuzz_all
  for t in build/fuzz/fuzz_*; do
    [ -x "$t" ] || continue
    "$t" --write-seeds "fuzz/seeds/${t#build/fuzz/fuzz_}"
  done
  exit 0
fi

build_only=0
if [ "${1:-}" = "--build" ]; then
  build_only=1
  shift
fi
secs=${1:-60}
parallel=${2:-4}
execs_limit=()
[ -n "${3:-}" ] && execs_limit=(-runs="$3")
bash scripts/deps.sh --fuzz
# The leak check passes over the caches that system libraries keep for the
# whole process (the font configuration a dialog's text loads), as the test
# runs do.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DMORVANE_FUZZ=ON -DMORVANE_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target fuzz_all

if [ "$build_only" = 1 ]; then
  # -runs=0: each seed is read once and nothing is mutated.
  status=0
  for t in build-fuzz/fuzz/fuzz_*; do
    [ -x "$t" ] || continue
    name=${t#build-fuzz/fuzz/fuzz_}
    mkdir -p build-fuzz/logs
    if "$t" -runs=0 -rss_limit_mb=2048 -timeout=30 "fuzz/seeds/$name" >"build-fuzz/logs/seeds_$name.log" 2>&1; then
      echo "fuzz: $name built and ran its seeds"
    else
      echo "fuzz: $name FAILED on its seeds (build-fuzz/logs/seeds_$name.log):"
      tail -n 20 "build-fuzz/logs/seeds_$name.log"
      status=1
    fi
  done
  exit $status
fi

runs=()
for t in build-fuzz/fuzz/fuzz_*; do
  [ -x "$t" ] || continue
  name=${t#build-fuzz/fuzz/fuzz_}
  if [ "$name" = bmp ]; then
    for mode in DD8 DD16_565 DD16_555 DD32 D3D16 D3D32; do runs+=("bmp:$mode"); done
  else
    runs+=("$name")
  fi
done

run_one() {
  local run=$1 name=${1%%:*} mode=""
  [ "$run" != "$name" ] && mode=${run#*:}
  local tag=${run/:/_}
  mkdir -p "build-fuzz/corpus/$name" "build-fuzz/findings/$tag" build-fuzz/logs
  local rc=0
  MORVANE_FUZZ_MODE=$mode "build-fuzz/fuzz/fuzz_$name" -max_total_time="$secs" "${execs_limit[@]}" -rss_limit_mb=2048 -timeout=30 \
    -print_final_stats=1 -artifact_prefix="build-fuzz/findings/$tag/" \
    "build-fuzz/corpus/$name" "fuzz/seeds/$name" >"build-fuzz/logs/$tag.log" 2>&1 || rc=$?
  echo "$rc" >"build-fuzz/logs/$tag.rc"
}

echo "fuzz: ${#runs[@]} runs of ${secs} s, ${parallel} at once"
for run in "${runs[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  run_one "$run" &
done
wait
status=0

printf '%-20s %14s %10s %s\n' run executions "per s" findings
for run in "${runs[@]}"; do
  tag=${run/:/_}
  log="build-fuzz/logs/$tag.log"
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  # Slow units are kept for a look but are not faults; crashes, leaks,
  # timeouts and running out of memory are.
  found=$(find "build-fuzz/findings/$tag" -type f ! -name 'slow-unit-*' | wc -l)
  [ "$found" -gt 0 ] && status=1
  [ "$(cat "build-fuzz/logs/$tag.rc")" = 0 ] || status=1
  printf '%-20s %14s %10s %s\n' "$run" "${execs:-?}" "${rate:-?}" "$found"
done
exit $status
