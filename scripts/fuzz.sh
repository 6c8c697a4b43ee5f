#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each from its seed corpus.
#   bash scripts/fuzz.sh [seconds-per-target]     (default 60; a long local run: 3600)
set -euo pipefail
cd "$(dirname "$0")/.."
SCNR_WITH_FUZZ=1 bash scripts/install-deps.sh
seconds=${1:-60}
jobs=$(nproc)

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DSCNR_BUILD_FUZZ=ON -DSCNR_BUILD_APP=OFF \
  -DSCNR_BUILD_TESTS=OFF -DSCNR_BUILD_BENCH=OFF
cmake --build build-fuzz -j "$jobs"

corpus=build-fuzz/corpus
rm -rf "$corpus"
./build-fuzz/fuzz/make_corpus "$corpus"

pids=()
for target in build-fuzz/fuzz/fuzz_*; do
  name=$(basename "$target")
  mkdir -p "$corpus/$name" "build-fuzz/findings/$name"
  # Each target runs alone in its own process; they run side by side to keep CI short.
  ( cd "build-fuzz/findings/$name" &&
    ASAN_OPTIONS=detect_leaks=1 "../../../$target" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 "../../corpus/$name" \
      >"../../$name.log" 2>&1 ) &
  pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then status=1; fi
done
for log in build-fuzz/fuzz_*.log; do
  echo "-- $(basename "$log" .log): $(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}') runs"
  if grep -qE 'ERROR: (AddressSanitizer|libFuzzer)|runtime error:|SUMMARY: ' "$log"; then
    status=1; tail -60 "$log"
  fi
done
exit $status
