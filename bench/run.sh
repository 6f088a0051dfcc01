#!/usr/bin/env bash
# The speed and scale bench of velquard.ax under Wine. Not a test, and too heavy for CI.
#
#   bench/run.sh [speed] [RUNS]   the two 300 MB files, the module beside FFmpeg, medians of RUNS (default 5)
#   bench/run.sh scale            generated two-hour transport streams: connection time and memory, a seek
#   bench/run.sh digest [save]    a digest of every output of both files; `save` keeps it as the reference,
#                                 without it the digest is compared with the reference
#
# The media are made once with FFmpeg under build/bench/: 80 s of 720p25 H.264 at 29 Mbit/s with AC-3 in a
# transport stream, 80 s of 576p25 MPEG-2 video at 29 Mbit/s with AC-3 in a program stream, and two 4 s
# 720p H.264 clips (25 fps; 60 fps with 8 slices a picture) that the bench repeats into streams of hours.
# The module is fed from memory (the bench's own IAsyncReader) into sinks that take and release every sample.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build/bench
mode=${1:-speed}
runs=${2:-5}
save=${2:-}
mkdir -p "$out"

log=$out/build.log
{
  cmake --preset win32
  cmake --build --preset win32 -j 3 --target velquard demux_bench
} >"$log" 2>&1 || {
  echo "bench: the build failed; see $log" >&2
  exit 4
}

make_media() {
  local name=$1
  shift
  [ -s "$out/$name" ] && return
  echo "making $name"
  ffmpeg -loglevel error -y "$@" "$out/$name.part"
  mv "$out/$name.part" "$out/$name"
}
# Noise keeps the encoders at their bit rate.
src="testsrc2=rate=25:duration=80"
tone=(-f lavfi -i sine=frequency=440:sample_rate=48000:duration=80 -ac 2 -c:a ac3 -b:a 448k)
make_media transport.ts -f lavfi -i "$src:size=1280x720,noise=alls=12:allf=t" "${tone[@]}" -c:v libx264 \
  -preset ultrafast -threads 4 -b:v 29M -maxrate 29M -bufsize 10M -g 25 -f mpegts
make_media program.mpg -f lavfi -i "$src:size=720x576" "${tone[@]}" -c:v mpeg2video -threads 4 -b:v 29M \
  -maxrate 29M -minrate 29M -bufsize 8M -g 12 -f vob
for spec in "clip25.ts 25 1" "clip60s8.ts 60 8"; do
  set -- $spec
  make_media "$1" -f lavfi -i "testsrc2=size=1280x720:rate=$2:duration=4,noise=alls=12:allf=t" \
    -f lavfi -i sine=frequency=440:sample_rate=48000:duration=4 -ac 2 -c:a ac3 -b:a 192k -c:v libx264 \
    -preset ultrafast -threads 4 -slices "$3" -b:v 6M -maxrate 6M -bufsize 3M -g "$2" -f mpegts
done

source scripts/wine_env.sh
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winealsa.drv,winepulse.drv="
wine_env_start >/dev/null 2>&1
trap wine_env_stop EXIT

module=$(winepath -w build/win32/src/filter/velquard.ax 2>/dev/null)
bench() { wine build/win32/bench/demux_bench.exe "$module" "$@" </dev/null 2>>"$out/wine.log" | tr -d '\r'; }
winfile() { winepath -w "$out/$1" 2>/dev/null; }
median() { sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
spread() { sort -g | awk 'NR == 1 {lo = $1} {hi = $1} END {print (lo > 0 ? hi / lo : 0)}'; }

case $mode in
speed)
  echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
  # spread: the slowest of the runs over the fastest, FFmpeg's passes and the module's plays each.
  printf '%-10s %9s %9s %9s %9s %9s %9s %9s %9s %9s\n' file ffmpeg_s connect_s share play_s share seek_ms share \
    ff_spread play_spread
  for file in transport.ts program.mpg; do
    : >"$out/$file.ffmpeg"
    for _ in $(seq "$runs"); do
      start=$(date +%s.%N)
      ffmpeg -loglevel error -i "$out/$file" -map 0:v -map 0:a -c copy -f null - </dev/null 2>/dev/null
      echo "$(date +%s.%N) - $start" | bc >>"$out/$file.ffmpeg"
    done
    bench play "$(winfile "$file")" "$runs" | grep -v '^#' >"$out/$file.module"
    ff=$(median <"$out/$file.ffmpeg")
    connect=$(awk '{print $2}' "$out/$file.module" | median)
    play=$(awk '{print $3}' "$out/$file.module" | median)
    seek=$(awk '{print $4}' "$out/$file.module" | median)
    ffSpread=$(spread <"$out/$file.ffmpeg")
    playSpread=$(awk '{print $3}' "$out/$file.module" | spread)
    awk -v f="$file" -v ff="$ff" -v c="$connect" -v p="$play" -v s="$seek" -v fs="$ffSpread" -v ps="$playSpread" 'BEGIN {
      printf "%-10s %9.3f %9.3f %9.2f %9.3f %9.2f %9.2f %9.4f %9.2f %9.2f\n", f, ff, c, c / ff, p, p / ff, s * 1000,
        s / p, fs, ps }'
  done
  echo "load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
  ;;
scale)
  for spec in "clip25.ts 3600" "clip25.ts 7200" "clip60s8.ts 7200"; do
    set -- $spec
    echo "== $1 repeated to $2 s"
    bench scale "$(winfile "$1")" 4 "$2" 8 | tee "$out/scale-$1-$2.txt"
  done
  # Connection time per byte of two hours against one hour; the first video sample after the seek must lie
  # within one clip of where its time is in the input, beyond 4 GiB.
  field() { awk -v k="$2" '$1 == k {print $2}' "$out/scale-$1.txt"; }
  awk -v s1="$(field clip25.ts-3600 size_bytes)" -v t1="$(field clip25.ts-3600 connect_s)" \
    -v s2="$(field clip25.ts-7200 size_bytes)" -v t2="$(field clip25.ts-7200 connect_s)" \
    'BEGIN { printf "connection time per byte, two hours against one: %.3f\n", (t2 / s2) / (t1 / s1) }'
  for run in clip25.ts-7200 clip60s8.ts-7200; do
    awk -v run="$run" '/^after_seek/ && $0 ~ /H264/ {
      for (i = 1; i < NF; ++i) { if ($i == "first_position") p = $(i + 1); if ($i == "expected_position_near") e = $(i + 1) }
      printf "%s: seek lands at byte %s, its time lies near %s (%s)\n", run, p, e,
        (p > 4294967296 && p - e < 3400000 && e - p < 3400000) ? "right" : "WRONG" }' "$out/scale-$run.txt"
  done
  ;;
digest)
  for file in transport.ts program.mpg; do bench hash "$(winfile "$file")"; done >"$out/digest.now"
  if [ "$save" = save ]; then
    mv "$out/digest.now" "$out/digest.ref"
    cat "$out/digest.ref"
  elif diff "$out/digest.ref" "$out/digest.now"; then
    echo "every output is as the reference"
  else
    echo "bench: the outputs differ from the reference" >&2
    exit 1
  fi
  ;;
*)
  echo "usage: bench/run.sh [speed [RUNS] | scale | digest [save]]" >&2
  exit 1
  ;;
esac
