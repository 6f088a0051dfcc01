#!/usr/bin/env bash
# Builds everything and runs every test: the portable half natively under ASan and UBSan, the Windows half
# under Wine. On a fresh Debian machine it first installs what is missing.
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD

source scripts/install_packages.sh
install_missing

# One Wine prefix of our own, one wineserver for the whole run, one virtual display for the pages.
source scripts/wine_env.sh
wine_env_start
trap wine_env_stop EXIT

jobs=${VQ_JOBS:-$(nproc)}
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
echo "== clang-tidy"
scripts/clang_tidy.sh build/sanitize "$jobs" || status=1
echo "== Windows tests under Wine"
ctest --preset win32 -j 4 || status=1
# The graph tests that drive a playing graph from several threads, once more beside as many busy processes
# as there are cores: a race that a quiet machine hides shows under load. Bounded in time, and the busy
# processes go whatever happens.
echo "== random control and reverse races beside $(nproc) busy processes"
busy=()
stop_busy() {
  [ ${#busy[@]} -gt 0 ] && kill "${busy[@]}" 2>/dev/null || true
  busy=()
}
trap 'stop_busy; wine_env_stop' EXIT
for _ in $(seq "$(nproc)"); do
  (while :; do :; done) &
  busy+=($!)
done
GTEST_FILTER='Inputs/RandomControl.*:ReverseRace.*' timeout 900 \
  ctest --preset win32 -R '^graph_tests$' || status=1
stop_busy
trap wine_env_stop EXIT
echo "== a short fuzzing run of every target"
scripts/fuzz_briefly.sh build/fuzz 20 || status=1
exit $status
