#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; then runs the engine
# tests again under AddressSanitizer and UndefinedBehaviorSanitizer, and each
# parser fuzz target for a few seconds.
#   BM_SKIP_SANITIZE=1  leaves out the sanitizer pass
#   BM_SKIP_FUZZ=1      leaves out the fuzz pass
#   BM_FUZZ_SECONDS=n   seconds per fuzz target (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 600

if [ "${BM_SKIP_SANITIZE:-0}" != 1 ]; then
  # The engines, the runtime (threads killed during a handed-over call), the
  # download windows' closing with workers running, the URL extractor's runs
  # (registration into a download window that closes meanwhile, runs that
  # replace each other), and the parsers of what outside peers send (chat
  # link frames, forms); no benchmarks.
  # -O1 with line tables only: reports keep their lines, the build stays
  # within CI's time on two cores.
  cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-O1 -g1" \
    -DBRACKENMOORE_SANITIZE=ON -DBRACKENMOORE_BENCH=OFF >/dev/null
  cmake --build build-san --parallel "$(nproc)" --target net_tests transfer_tests runtime_tests \
    single_ui_tests multi_ui_tests extract_ui_tests intake_tests forms_tests
  # The cooperative threads announce every fiber switch to ASan (see
  # src/runtime/Thread.cpp); its use-after-return check, which keeps frames on fake
  # stacks, stays off as in ASan's default. Leak reports would be of Qt's and
  # the system libraries' process-long caches, not of the engines.
  export ASAN_OPTIONS="detect_stack_use_after_return=0:detect_leaks=0:abort_on_error=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  ctest --test-dir build-san -R '^(net|transfer|runtime|intake|forms|single\.ui|multi\.ui|extract\.ui)\.' \
    -E '^(runtime|intake|forms)\.ui\.' --output-on-failure --parallel "$(nproc)" --timeout 900
fi

if [ "${BM_SKIP_FUZZ:-0}" != 1 ]; then
  CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBRACKENMOORE_FUZZ=ON -DBRACKENMOORE_TESTS=OFF -DBRACKENMOORE_BENCH=OFF >/dev/null
  cmake --build build-fuzz --parallel "$(nproc)" --target fuzzers
  bash scripts/fuzz.sh build-fuzz "${BM_FUZZ_SECONDS:-5}"
fi
