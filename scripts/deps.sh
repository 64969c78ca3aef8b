#!/usr/bin/env bash
# Installs the Debian packages the project needs that are not installed yet;
# installs nothing when they all are. Safe to run again.
#   scripts/deps.sh          the packages of the build, the tests and the benchmarks
#   scripts/deps.sh --fuzz   and clang with its fuzzer runtime (scripts/fuzz.sh)
set -euo pipefail
pkgs=(
  build-essential cmake ninja-build pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libsdl2-dev libfreetype-dev libfontconfig-dev libvorbis-dev libfluidsynth-dev
  fluid-soundfont-gm fonts-ipafont-gothic fonts-ipafont-mincho fontconfig
  xvfb xauth xdotool x11-apps libpixman-1-dev stress
)
if [ "${1:-}" = "--fuzz" ]; then
  pkgs+=(clang libclang-rt-dev)
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "deps: all packages present"
  exit 0
fi
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
