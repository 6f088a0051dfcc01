#!/usr/bin/env bash
# Makes the test media. Usage: make_media.sh OUTDIR RECIPES.tsv...
#
# A recipe is one line: the file name to make, a tab, then the command (ffmpeg or ffprobe and its arguments).
# {out} stands for the file being made and {dir} for OUTDIR, so that a recipe can read what another one
# made (in any table: a recipe whose inputs are not made yet waits for a later pass); {recordings} stands for
# $VELQUARD_RECORDINGS, and a recipe that names it is passed over when that is not set. A command without
# {out} has its standard output written to the file. Lines starting with # are comments. A file that exists
# already is kept, so a second run costs nothing.
set -euo pipefail
out_dir=$1
shift
mkdir -p "$out_dir"

# Runs one recipe: 0 made (or kept), 1 failed, 2 waiting for an input that another recipe makes.
make_one() {
  local table=$1 name=$2 command=$3
  local target="$out_dir/$name"
  [ -s "$target" ] && return 0
  if [[ "$command" == *'{recordings}'* ]]; then
    [ -n "${VELQUARD_RECORDINGS:-}" ] || return 0
    command=${command//\{recordings\}/$VELQUARD_RECORDINGS}
  fi
  command=${command//\{dir\}/$out_dir}
  local words word
  read -r -a words <<<"$command"
  for word in "${words[@]}"; do
    [[ "$word" == "$out_dir"/* && ! -e "$word" ]] && return 2
  done
  local tool=${words[0]}
  local args=("${words[@]:1}")
  case "$tool" in
    ffmpeg) args=(-nostdin -hide_banner -loglevel error -y "${args[@]}") ;;
    ffprobe) args=(-hide_banner -loglevel fatal "${args[@]}") ;;
    *) echo "make_media: $table: $name: unknown tool $tool" >&2; return 1 ;;
  esac
  local partial="$out_dir/.partial.$name"
  [[ "$name" == *.* ]] && partial="$out_dir/.partial.${name%.*}.${name##*.}"
  if [[ "$command" == *'{out}'* ]]; then
    "$tool" "${args[@]//\{out\}/$partial}" || { rm -f "$partial"; echo "make_media: $table: $name failed" >&2; return 1; }
  else
    "$tool" "${args[@]}" >"$partial" || { rm -f "$partial"; echo "make_media: $table: $name failed" >&2; return 1; }
  fi
  mv -f "$partial" "$target"
}

status=0
waiting=-1
while :; do
  now_waiting=0
  for table in "$@"; do
    while IFS=$'\t' read -r name command || [ -n "$name" ]; do
      case "$name" in '' | '#'*) continue ;; esac
      result=0
      make_one "$table" "$name" "$command" || result=$?
      case $result in 1) status=1 ;; 2) now_waiting=$((now_waiting + 1)) ;; esac
    done <"$table"
  done
  [ "$now_waiting" -eq 0 ] && break
  if [ "$now_waiting" -eq "$waiting" ]; then
    echo "make_media: $now_waiting recipes wait for inputs that no recipe makes" >&2
    status=1
    break
  fi
  waiting=$now_waiting
done
exit $status
