#!/bin/bash
# Repeated runs of a ThreadSanitizer build of the player (configure with
# -DMORVANE_SANITIZE_THREAD=ON, build morvane-player and make_demo_project):
#   window: windowed test plays of a demo stage under Xvfb, closed by a
#           request (the Escape key) while the game thread draws the stage;
#           each must end with status 0 and no sanitizer report.
#   oom:    headless full-screen runs where making the first scene runs out
#           of memory; each must end with status 1 and the line
#           "ended on an error", without a sanitizer report.
# Usage: tsan_runs.sh BUILD_DIR [RUNS]  (prints one line per kind: passed/runs)
set -u
build=$(cd "$1" && pwd)
runs=${2:-50}
here=$(cd "$(dirname "$0")" && pwd)
player=$build/morvane-player
work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -rf "$work"' EXIT
export TSAN_OPTIONS="suppressions=$here/display_libs.tsan.supp"

"$build/tools/make_demo_project/make_demo_project" "$work/demo" >/dev/null || exit 2
mkdir -m 0700 "$work/run"
export XDG_RUNTIME_DIR=$work/run

# One X server for the windowed runs; it writes its display number once it listens.
exec 3> >(cat > "$work/display")
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 2>/dev/null &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=:$(head -n1 "$work/display")

printf '90 ESCAPE\n91\n' > "$work/keys.txt"
ok=0
for i in $(seq "$runs"); do
  rm -rf "$work/w" && cp -r "$work/demo" "$work/w"
  DISPLAY=$display SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 \
    timeout 120 "$player" -C "$work/w" --assume-active --keys "$work/keys.txt" --frames 400 \
    data/levx/Stage01.levx 2> "$work/err.txt"
  rc=$?
  if [ $rc -eq 0 ] && ! grep -q "ThreadSanitizer" "$work/err.txt"; then
    ok=$((ok + 1))
  else
    echo "window run $i: status $rc" >&2
    grep -m1 -A12 "WARNING: ThreadSanitizer" "$work/err.txt" >&2
    grep -a "did not stop" "$work/w/Report_Game.txt" >&2
  fi
done
echo "window close request: $ok/$runs"

ok=0
for i in $(seq "$runs"); do
  rm -rf "$work/o" && cp -r "$work/demo" "$work/o"
  printf 'Direct3D=0\nWindowMode=0\nBpp=16\nExit\n' > "$work/o/System.ini"
  MORVANE_TEST_OUT_OF_MEMORY=0 MORVANE_SHOW_BOXES=1 \
    timeout 120 "$player" -C "$work/o" --headless --unpaced --frames 60 2> "$work/err.txt"
  rc=$?
  if [ $rc -eq 1 ] && grep -q "ended on an error" "$work/err.txt" && ! grep -q "ThreadSanitizer" "$work/err.txt"; then
    ok=$((ok + 1))
  else
    echo "out-of-memory run $i: status $rc" >&2
    grep -m1 -A12 "WARNING: ThreadSanitizer" "$work/err.txt" >&2
  fi
done
echo "out of memory: $ok/$runs"
