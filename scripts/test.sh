#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the whole suite and
# the engine tests' sanitizer twins (the same test code linked with the
# program's libraries built under AddressSanitizer and
# UndefinedBehaviorSanitizer, ctest label "sanitize"); then runs each parser
# fuzz target for a few seconds.
#   BM_SKIP_SANITIZE=1  leaves out the sanitizer twins
#   BM_SKIP_FUZZ=1      leaves out the fuzz pass
#   BM_FUZZ_SECONDS=n   seconds per fuzz target (default 5)
#   BM_TEST_JOBS=n      ctest entries run at once (default three times the
#                       cores: most entries wait on their servers and
#                       programs, and use less than half of a core)
#
# The twins and the fuzz targets are compiled while the suite runs (at a
# lower priority), so the cores that the waiting tests leave idle build them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
cores=$(nproc)
jobs=${BM_TEST_JOBS:-$((3 * cores))}
sanitize=$([ "${BM_SKIP_SANITIZE:-0}" != 1 ] && echo 1 || echo 0)
fuzz=$([ "${BM_SKIP_FUZZ:-0}" != 1 ] && echo 1 || echo 0)

bash scripts/build.sh test_programs

# What is built in the background, one step after the other; its output goes
# to a log that is shown only when a step fails.
background_log=build/background-build.log
background() {
  if [ "$sanitize" = 1 ]; then
    nice -n 10 cmake --build build --parallel "$cores" --target sanitizer_tests || return 1
  fi
  if [ "$fuzz" = 1 ]; then
    CXX=clang++ nice -n 10 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DBRACKENMOORE_FUZZ=ON -DBRACKENMOORE_TESTS=OFF -DBRACKENMOORE_BENCH=OFF >/dev/null || return 1
    nice -n 10 cmake --build build-fuzz --parallel "$cores" --target fuzzers || return 1
  fi
}
background_pid=
if [ "$sanitize" = 1 ] || [ "$fuzz" = 1 ]; then
  background >"$background_log" 2>&1 &
  background_pid=$!
fi
# A failing step stops nothing else: every pass runs, and the command fails
# at the end if any of them failed.
status=0
stop_background() {
  if [ -n "$background_pid" ]; then
    kill -- "$background_pid" 2>/dev/null || true
  fi
}
trap stop_background INT TERM

ctest --test-dir build --output-on-failure --parallel "$jobs" --timeout 600 -LE sanitize || status=1

if [ -n "$background_pid" ]; then
  if ! wait "$background_pid"; then
    echo "test: building the sanitizer twins or the fuzz targets failed:" >&2
    tail -n 60 "$background_log" >&2
    exit 1
  fi
  background_pid=
fi

fuzz_pid=
if [ "$fuzz" = 1 ]; then
  # The fuzzers, one core each for a few seconds, run beside the twins.
  bash scripts/fuzz.sh build-fuzz "${BM_FUZZ_SECONDS:-5}" >build-fuzz/fuzz-run.log 2>&1 &
  fuzz_pid=$!
fi
if [ "$sanitize" = 1 ]; then
  ctest --test-dir build --output-on-failure --parallel "$jobs" --timeout 600 -L sanitize || status=1
fi
if [ -n "$fuzz_pid" ]; then
  fuzz_status=0
  wait "$fuzz_pid" || fuzz_status=1
  cat build-fuzz/fuzz-run.log
  if [ "$fuzz_status" != 0 ]; then
    status=1
  fi
fi
exit $status
