#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for some seconds each, starting from
# the seed inputs in fuzz/corpus/<target>/; new inputs go to a temporary
# folder, never into the sources. A failing input is kept in the build folder.
#   bash scripts/fuzz.sh [build-dir] [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${2:-5}
status=0
for target in "$build"/fuzz/*Fuzz; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  work=$(mktemp -d)
  seeds=fuzz/corpus/$name
  args=("$work")
  [ -d "$seeds" ] && args+=("$seeds")
  echo "fuzz: $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$build/fuzz/$name-" "${args[@]}" \
      >"$build/fuzz/$name.log" 2>&1; then
    echo "fuzz: $name failed; see $build/fuzz/$name.log" >&2
    tail -n 40 "$build/fuzz/$name.log" >&2
    status=1
  fi
  rm -rf "$work"
done
exit $status
