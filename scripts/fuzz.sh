#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for some seconds each, all at once
# (each is one process on one core), starting from the seed inputs in
# fuzz/corpus/<target>/; new inputs go to a temporary folder, never into the
# sources. A failing input is kept in the build folder.
#   bash scripts/fuzz.sh [build-dir] [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${2:-5}
names=()
pids=()
works=()
for target in "$build"/fuzz/*Fuzz; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  work=$(mktemp -d)
  seeds=fuzz/corpus/$name
  args=("$work")
  [ -d "$seeds" ] && args+=("$seeds")
  echo "fuzz: $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/fuzz/$name-" "${args[@]}" \
    >"$build/fuzz/$name.log" 2>&1 &
  names+=("$name")
  pids+=("$!")
  works+=("$work")
done
status=0
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "fuzz: ${names[$i]} failed; see $build/fuzz/${names[$i]}.log" >&2
    tail -n 40 "$build/fuzz/${names[$i]}.log" >&2
    status=1
  fi
  rm -rf "${works[$i]}"
done
exit $status
