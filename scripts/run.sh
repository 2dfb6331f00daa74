#!/usr/bin/env bash
# Installs what is missing, builds the program alone (no tests, no
# benchmarks), and starts Brackenmoore.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh brackenmoore
exec ./build/src/brackenmoore "$@"
