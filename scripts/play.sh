#!/usr/bin/env bash
# Builds the player, writes the bundled demo project into run/demo,
# and plays it: in a window when a display is there, otherwise headless for
# a few seconds.
#   scripts/play.sh [player options...]
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v cmake >/dev/null || ! command -v ninja >/dev/null || ! pkg-config --exists sdl2 2>/dev/null; then
  echo "play: installing the build packages first"
  bash scripts/deps.sh
fi
# The build runs as many jobs as there are processors, or as
# CMAKE_BUILD_PARALLEL_LEVEL says when it is set (cmake --build reads it).
jobs=()
[ -n "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ] || jobs=(-j "$(nproc 2>/dev/null || echo 2)")
cmake -S . -B build -G Ninja >/dev/null
cmake --build build "${jobs[@]}" --target morvane-player make_demo_project
game=run/demo
# Written every time, so the demo matches the player just built; the
# player's own files in "$game/user_data" (options, saves) are kept.
build/tools/make_demo_project/make_demo_project "$game"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "play: arrows move, Z jumps and chooses, X shoots and goes back, Space pauses a stage,"
  echo "play: F1/F2 save a replay; Escape on the title ends the game (see README.md, Playing)"
  exec build/morvane-player -C "$game" "$@"
fi
echo "play: no display; running the demo headless for 600 frames (see $game/Report_Game.txt)"
exec build/morvane-player -C "$game" --headless --frames 600 "$@"
