#!/usr/bin/env bash
# Installs the build packages that are missing (nothing when they are all
# there), then configures, builds and runs every test suite.
#   scripts/test.sh              normal build in build/
#   scripts/test.sh --sanitize   AddressSanitizer + UBSan build in build-asan/
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
build=build
extra=()
if [ "${1:-}" = "--sanitize" ]; then
  build=build-asan
  extra=(-DMORVANE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
  shift
fi
jobs=$(nproc 2>/dev/null || echo 2)
# A container's quota of processor time counts as processors too: timed
# checks run side by side only as many as there is time for.
if read -r quota period < /sys/fs/cgroup/cpu.max 2>/dev/null && [ "$quota" != max ] && [ "${period:-0}" -gt 0 ]; then
  share=$(( (quota + period - 1) / period ))
  [ "$share" -ge 1 ] && [ "$share" -lt "$jobs" ] && jobs=$share
fi
# The build takes CMAKE_BUILD_PARALLEL_LEVEL when it is set (cmake --build
# reads it); the tests run side by side as the processors allow.
build_jobs=()
[ -n "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ] || build_jobs=(-j "$jobs")
cmake -S . -B "$build" -G Ninja "${extra[@]}"
cmake --build "$build" "${build_jobs[@]}"
cd "$build"
ctest --output-on-failure -j "$jobs" "$@"
