#!/usr/bin/env bash
# Builds the release benchmarks and runs them; extra arguments go to Google Benchmark
# (for example --benchmark_filter=Resize).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
build_dir=build/bench
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DTAMSOR_BUILD_TESTS=OFF -DTAMSOR_BUILD_BENCH=ON >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
export LP_NUM_THREADS=${LP_NUM_THREADS:-$(nproc)}
"$build_dir/bench/tamsor_bench" "$@"
