#!/usr/bin/env bash
# Plays one MPEG file through velquard.ax and writes each elementary stream it finds to a file of its own.
#
#   ./run.sh FILE [OUTDIR]
#
# On a fresh Debian machine it first installs what is missing, then builds the module and the example
# client, registers the module in the project's own Wine prefix and runs the client there: the stock file
# source, the demultiplexer (or the stream parser for raw audio), one file per output pin, and a table of the
# pins with their formats, bytes and durations. Without FILE it makes a two-second transport stream with
# FFmpeg and plays that. OUTDIR defaults to ./velquard-out.
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD

if [ $# -gt 2 ]; then
  echo "usage: ./run.sh FILE [OUTDIR]" >&2
  exit 1
fi
file=${1:-}
outdir=${2:-velquard-out}
if [ -n "$file" ]; then
  if [ ! -f "$file" ]; then
    echo "run.sh: $file: no such file" >&2
    exit 2
  fi
  if [ ! -r "$file" ]; then
    echo "run.sh: $file: cannot be read" >&2
    exit 2
  fi
fi

source scripts/install_packages.sh
install_missing

log=$root/build/run.log
mkdir -p build
echo "Building velquard.ax and the example client (log: build/run.log)"
{
  cmake --preset win32
  cmake --build --preset win32 -j 3 --target velquard velquard_play
} >"$log" 2>&1 || {
  echo "run.sh: the build failed; see build/run.log" >&2
  exit 4
}

if [ -z "$file" ]; then
  file=build/run/clip.ts
  mkdir -p build/run
  echo "No FILE given: making a two-second clip with FFmpeg ($file)"
  ffmpeg -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25:duration=2 \
    -f lavfi -i sine=frequency=440:duration=2 -c:v mpeg2video -b:v 2M -c:a mp2 -b:a 128k -f mpegts "$file"
fi

source scripts/wine_env.sh
# No sound devices are needed; their drivers would only print warnings.
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winealsa.drv,winepulse.drv="
wine_env_start >/dev/null 2>&1
trap wine_env_stop EXIT

wine regsvr32 /s "$(winepath -w build/win32/src/filter/velquard.ax 2>/dev/null)" >/dev/null 2>&1 || {
  echo "run.sh: velquard.ax could not be registered" >&2
  exit 4
}
mkdir -p "$outdir"
# Wine starts in this folder, so a relative path is passed as it is (with Windows separators).
windows_path() { if [[ "$1" == /* ]]; then winepath -w "$1" 2>/dev/null; else echo "${1//\//\\}"; fi; }
set +e +o pipefail
wine build/win32/examples/velquard_play.exe "$(windows_path "$file")" "$(windows_path "$outdir")" 2>&1 |
  tr -d '\r' | grep -v -e '^ALSA lib' -e '^fixme:'
status=${PIPESTATUS[0]}
[ "$status" -eq 0 ] && echo "The streams are in $outdir/"
exit "$status"
