#!/usr/bin/env bash
# Configures and builds into build/ (Release with debug info by default): the
# targets named as arguments, or everything (program, tests, benchmarks).
# Every caller configures build/ with the same options, so the program's
# build and the test build never reconfigure each other.
set -euo pipefail
cd "$(dirname "$0")/.."
type=${BUILD_TYPE:-RelWithDebInfo}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="$type" >/dev/null
targets=()
for t in "$@"; do
  targets+=(--target "$t")
done
cmake --build build --parallel "$(nproc)" "${targets[@]}"
