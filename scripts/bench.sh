#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them: the listing-page parse (arguments go to that
# benchmark program; without any, each benchmark runs five times and the medians are compared),
# the longest time the real main window goes without its messages over a 16 MiB hostile listing,
# the cookie merge over a 1 MiB head of Set-Cookie lines, the marks of a listing page read from
# a download history of 10,000 records (alone, and what they add to filling the main window's
# list with the page's 15 novels), the 1 GiB download from nginx on loopback (the downloader,
# the download window, lorevane-cli download and the curl command-line tool; the download queue
# with one job against curl, and with three jobs, from lorevane-cli and in the window program,
# against three curls at once, with the window's longest time without its messages and its
# memory while the three run), lorevane-cli's listing against curl on the demo site, and a
# history of 200,000 records listed by lorevane-cli history, --json history and verify (time and
# peak memory) and opened in 书库, and a generated 50 MB novel in a zip opened, opened again from
# the cache, listed by lorevane-cli toc and exported as EPUB, and read in the reader's window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
source scripts/preset.sh
configure bench
cmake --build --preset bench -j"$(nproc)" --target regex_bench listing_window_bench cookie_bench \
      history_bench marks_bench download_bench history_listing_bench book_open_bench reader_bench \
      lorevane-cli lorevane-demo-site
if [ $# -eq 0 ]; then
  set -- --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
fi
"$build/bench/regex_bench" "$@"
"$build/bench/listing_window_bench"
"$build/bench/cookie_bench"
"$build/bench/history_bench"
"$build/bench/marks_bench"
"$build/bench/download_bench"
echo "  target for every way with one copy: at least 0.80 of curl and 1.8 of the tools in a row;"
echo "  under 0.05 s from the last byte to the end for a zip; lorevane-cli download's peak RSS under 32 MiB"
echo "  target for the queue: at least 0.95 of curl with one job and of three curls with three"
python3 bench/cli_list_bench.py "$build/cli/lorevane-cli" "$build/demo/lorevane-demo-site"
"$build/bench/history_listing_bench"
"$build/bench/book_open_bench"
"$build/bench/reader_bench"
