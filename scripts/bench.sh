#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them. Arguments go to the benchmark program; without
# any, each benchmark runs five times and the medians are compared.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DLOREVANE_BUILD_BENCH=ON \
      -DLOREVANE_BUILD_APP=OFF -DLOREVANE_BUILD_TESTS=OFF -DLOREVANE_BUILD_DEMO=OFF
cmake --build build/bench -j"$(nproc)" --target regex_bench
if [ $# -eq 0 ]; then
  set -- --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
fi
build/bench/bench/regex_bench "$@"
