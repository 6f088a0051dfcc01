#!/usr/bin/env bash
# Runs clang-tidy with the committed .clang-tidy over every translation unit of a native build (its
# compile_commands.json) and fails on any finding.
#
#   scripts/clang_tidy.sh [BUILD_DIR [JOBS]]      (default: build/sanitize, all cores)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/sanitize}
jobs=${2:-$(nproc)}
if [ ! -f "$build/compile_commands.json" ]; then
  echo "clang_tidy.sh: no $build/compile_commands.json; configure the build first (cmake --preset sanitize)" >&2
  exit 2
fi
log=$build/clang-tidy.log
status=0
run-clang-tidy -p "$build" -j "$jobs" -quiet "$PWD/(src|tests|bench)/" >"$log" 2>&1 || status=$?
findings=$(sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E '^[^ ]+:[0-9]+:[0-9]+: (warning|error):' | sort -u || true)
if [ -n "$findings" ]; then
  echo "$findings"
  echo "clang-tidy: $(echo "$findings" | wc -l) findings (log: $log)" >&2
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "clang-tidy failed without a finding; see $log" >&2
  exit 1
fi
echo "clang-tidy: clean"
