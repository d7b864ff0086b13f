#!/usr/bin/env bash
# Sets up, builds and runs every test twice: in a Debug build with AddressSanitizer
# and UndefinedBehaviorSanitizer, and in an optimized Release build, whose timing
# differs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export QT_QPA_PLATFORM=offscreen
run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir"
  (cd "$dir" && ctest --output-on-failure -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}")
}
run_suite build/test -DCMAKE_BUILD_TYPE=Debug -DKEYROLL_SANITIZE=ON
run_suite build/test-release -DCMAKE_BUILD_TYPE=Release
