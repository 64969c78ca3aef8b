#!/usr/bin/env bash
# Builds the player and plays the bundled demo project.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$jobs" --target morvane-player
exec build/morvane-player --version "$@"
