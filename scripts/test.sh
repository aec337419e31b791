#!/usr/bin/env bash
# Builds the project twice (release, and debug with address and undefined-behaviour
# sanitizers) and runs every test in both builds. Fails when any test fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
bash scripts/build.sh build/release Release
(cd build/release && ctest --output-on-failure -j "$(nproc)")
bash scripts/build.sh build/sanitize Debug -DTARVEL_SANITIZE=ON -DTARVEL_BUILD_BENCH=OFF
(cd build/sanitize && ctest --output-on-failure -j "$(nproc)")
echo "all tests passed (release and sanitizer builds)"
