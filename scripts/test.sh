#!/usr/bin/env bash
# Builds and runs every test: the normal build (warnings as errors), the whole suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, and each fuzz target for a bounded time.
#   SCNR_FUZZ_SECONDS  seconds per fuzz target (default 60; 0 skips fuzzing)
set -euo pipefail
cd "$(dirname "$0")/.."
SCNR_WITH_FUZZ=1 bash scripts/install-deps.sh
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

echo "== normal build"
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSCNR_WERROR=ON
cmake --build build-test -j "$jobs"
ctest --test-dir build-test --output-on-failure -j "$jobs"

echo "== sanitizer build"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSCNR_WERROR=ON -DSCNR_SANITIZE=ON \
  -DSCNR_BUILD_BENCH=OFF
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

fuzz_seconds=${SCNR_FUZZ_SECONDS:-60}
if [ "$fuzz_seconds" != 0 ] && ls fuzz/fuzz_*.cpp >/dev/null 2>&1; then
  echo "== fuzzing, ${fuzz_seconds}s per target"
  bash scripts/fuzz.sh "$fuzz_seconds"
fi
