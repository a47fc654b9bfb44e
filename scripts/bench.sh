#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them: the listing-page parse (arguments go to that
# benchmark program; without any, each benchmark runs five times and the medians are compared),
# the longest time the real main window goes without its messages over a 16 MiB hostile listing,
# the cookie merge over a 1 MiB head of Set-Cookie lines, and the 1 GiB download from nginx on
# loopback (the downloader, the download window and the curl command-line tool).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DLOREVANE_BUILD_BENCH=ON \
      -DLOREVANE_BUILD_APP=ON -DLOREVANE_BUILD_TESTS=OFF -DLOREVANE_BUILD_DEMO=OFF
cmake --build build/bench -j"$(nproc)" --target regex_bench listing_window_bench cookie_bench \
      download_bench
if [ $# -eq 0 ]; then
  set -- --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
fi
build/bench/bench/regex_bench "$@"
build/bench/bench/listing_window_bench
build/bench/bench/cookie_bench
build/bench/bench/download_bench
