#!/usr/bin/env bash
# Fails unless the README's C++ block (the first one after the line that names the sample's file) is the
# sample's source to the byte, so that what readers copy is what the Windows build compiles and runs.
#
#   scripts/check_readme_sample.sh README.md examples/readme_sample.cpp
set -euo pipefail
readme=$1
sample=$2
name=examples/$(basename "$sample")
shown=$(awk -v name="$name" '
  index($0, name) { named = 1 }
  named && !inside && /^```cpp$/ { inside = 1; next }
  inside && /^```$/ { exit }
  inside { print }
' "$readme")
if [ -z "$shown" ]; then
  echo "$readme: no C++ block after the line that names $name" >&2
  exit 1
fi
if ! diff -u --label "$sample" --label "$readme" "$sample" <(printf '%s\n' "$shown"); then
  echo "$readme: the block after $name differs from $sample" >&2
  exit 1
fi
