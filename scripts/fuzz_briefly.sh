#!/usr/bin/env bash
# Runs every libFuzzer target of a build for a few seconds, all at once, each on a corpus of its own under the
# build tree (kept between runs, so that later runs start where earlier ones stopped) together with its
# committed seeds (tests/fuzz/corpus/TARGET). Before that, every input that once made a target fail
# (tests/fuzz/regressions/TARGET) is replayed once. Fails when a regression input fails again or a target
# finds a crash, a leak or a time-out. Usage: fuzz_briefly.sh BUILD_DIR SECONDS
set -uo pipefail
build=$1
seconds=$2
source_dir=$(cd "$(dirname "$0")/.." && pwd)
status=0
pids=()
names=()
for target in "$build"/tests/fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="$build/corpus/$name"
  mkdir -p "$corpus" "$build/findings/$name"
  regressions=("$source_dir/tests/fuzz/regressions/$name"/*)
  if [ -e "${regressions[0]}" ]; then
    if "$target" -timeout=10 -rss_limit_mb=2048 "${regressions[@]}" >"$build/findings/$name.replay.log" 2>&1; then
      echo "fuzz $name: ${#regressions[@]} regression inputs replayed clean"
    else
      echo "fuzz $name: a regression input FAILED"
      tail -n 30 "$build/findings/$name.replay.log"
      status=1
    fi
  fi
  seeds=()
  [ -d "$source_dir/tests/fuzz/corpus/$name" ] && seeds=("$source_dir/tests/fuzz/corpus/$name")
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$build/findings/$name/" \
    "$corpus" "${seeds[@]}" >"$build/findings/$name.log" 2>&1 &
  pids+=($!)
  names+=("$name")
done
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "fuzz ${names[$i]}: clean ($(grep -o 'Done [0-9]* runs' "$build/findings/${names[$i]}.log" | tail -1))"
  else
    echo "fuzz ${names[$i]}: FAILED"
    tail -n 30 "$build/findings/${names[$i]}.log"
    status=1
  fi
done
exit $status
