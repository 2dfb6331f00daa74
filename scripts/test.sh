#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the whole suite and,
# in the same run, the engine tests' sanitizer twins (the same test code
# linked with the program's libraries built under AddressSanitizer and
# UndefinedBehaviorSanitizer, ctest label "sanitize"); then runs each parser
# fuzz target for a few seconds.
#   BM_SKIP_SANITIZE=1  leaves out the sanitizer twins
#   BM_SKIP_FUZZ=1      leaves out the fuzz pass
#   BM_FUZZ_SECONDS=n   seconds per fuzz target (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
skip_label=()
if [ "${BM_SKIP_SANITIZE:-0}" != 1 ]; then
  bash scripts/build.sh all sanitizer_tests
else
  bash scripts/build.sh
  skip_label=(-LE sanitize)
fi
ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 600 "${skip_label[@]}"

if [ "${BM_SKIP_FUZZ:-0}" != 1 ]; then
  CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBRACKENMOORE_FUZZ=ON -DBRACKENMOORE_TESTS=OFF -DBRACKENMOORE_BENCH=OFF >/dev/null
  cmake --build build-fuzz --parallel "$(nproc)" --target fuzzers
  bash scripts/fuzz.sh build-fuzz "${BM_FUZZ_SECONDS:-5}"
fi
