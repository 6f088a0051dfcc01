#!/usr/bin/env bash
# Builds everything and runs every test: the portable half natively under ASan and UBSan, the Windows half
# under Wine. On a fresh Debian machine it first installs what is missing.
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD

packages=(cmake ninja-build clang libclang-rt-14-dev googletest libgtest-dev clang-format
          g++-mingw-w64-i686-posix wine wine32:i386 ffmpeg xvfb xauth)
install_missing() {
  local missing=() sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  for p in "${packages[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
  [ ${#missing[@]} -eq 0 ] && return
  echo "Installing: ${missing[*]}"
  dpkg --print-foreign-architectures | grep -qx i386 || "${sudo[@]}" dpkg --add-architecture i386
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}
install_missing

# One Wine prefix of our own, one wineserver for the whole run, one virtual display for the pages.
source scripts/wine_env.sh
wine_env_start
trap wine_env_stop EXIT

jobs=$(nproc)
echo "== format"
scripts/check_format.sh

echo "== native build (clang, ASan, UBSan)"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"

echo "== Windows build (MinGW-w64, i686)"
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$jobs"

echo "== fuzz targets (clang, libFuzzer)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"

status=0
echo "== native tests"
ctest --preset sanitize -j "$jobs" || status=1
echo "== Windows tests under Wine"
ctest --preset win32 -j 4 || status=1
echo "== a short fuzzing run of every target"
scripts/fuzz_briefly.sh build/fuzz 20 || status=1
exit $status
