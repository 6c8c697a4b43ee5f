#!/usr/bin/env bash
# Builds the benchmarks and runs them; each prints its own ratios against its targets.
#   bash scripts/bench.sh [bench_loader|bench_compile|bench_build ...]   (default: all three)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSCNR_BUILD_APP=OFF \
  -DSCNR_BUILD_TESTS=OFF
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(bench_loader bench_compile bench_build)
cmake --build build-bench -j "$(nproc)" --target "${targets[@]}"
for t in "${targets[@]}"; do
  echo "== $t"
  ./build-bench/"$t"
done
