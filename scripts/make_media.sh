#!/usr/bin/env bash
# Makes the test media. Usage: make_media.sh OUTDIR RECIPES.tsv...
#
# A recipe is one line: the file name to make, a tab, then the command (ffmpeg or ffprobe and its arguments).
# {out} stands for the file being made and {dir} for OUTDIR, so that a recipe can read what an earlier one
# made; {recordings} stands for $VELQUARD_RECORDINGS, and a recipe that names it is passed over when that is
# not set. A command without {out} has its standard output written to the file. Lines starting with # are
# comments. A file that exists already is kept, so a second run costs nothing.
set -euo pipefail
out_dir=$1
shift
mkdir -p "$out_dir"
status=0
for table in "$@"; do
  while IFS=$'\t' read -r name command || [ -n "$name" ]; do
    case "$name" in '' | '#'*) continue ;; esac
    target="$out_dir/$name"
    [ -s "$target" ] && continue
    if [[ "$command" == *'{recordings}'* ]]; then
      [ -n "${VELQUARD_RECORDINGS:-}" ] || continue
      command=${command//\{recordings\}/$VELQUARD_RECORDINGS}
    fi
    command=${command//\{dir\}/$out_dir}
    read -r -a words <<<"$command"
    tool=${words[0]}
    args=("${words[@]:1}")
    case "$tool" in ffmpeg) args=(-nostdin -hide_banner -loglevel error -y "${args[@]}") ;;
                    ffprobe) args=(-hide_banner -loglevel fatal "${args[@]}") ;;
                    *) echo "make_media: $table: $name: unknown tool $tool" >&2; status=1; continue ;; esac
    partial="$target.partial"
    if [[ "$command" == *'{out}'* ]]; then
      ext=${name##*.}
      partial="$out_dir/.partial.$name"
      [[ "$name" == *.* ]] && partial="$out_dir/.partial.${name%.*}.$ext"
      args=("${args[@]//\{out\}/$partial}")
      "$tool" "${args[@]}" || { echo "make_media: $table: $name failed" >&2; status=1; rm -f "$partial"; continue; }
    else
      "$tool" "${args[@]}" >"$partial" || { echo "make_media: $table: $name failed" >&2; status=1; rm -f "$partial"; continue; }
    fi
    mv -f "$partial" "$target"
  done <"$table"
done
exit $status
