#!/usr/bin/env bash
# Start-up to a visible main window, against a bare Qt Widgets window of the same size and place
# built beside it: both are started in turn under an X server of our own (Xvfb), several times,
# the program's site and version page on a loopback port where nothing listens, so the version
# page refuses the connection.
# Prints each median and their ratio. Argument: the number of starts of each (default 9).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-9}
scripts/install-deps.sh
source scripts/preset.sh
configure bench
cmake --build --preset bench -j"$(nproc)" --target lorevane startup_timer bare_window
timer=$build/bench/startup_timer

work=$(mktemp -d)
xvfb_pid=
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"' EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
export DISPLAY=":$(head -n 1 "$work/display")"
export QT_QPA_PLATFORM=xcb
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"

port=$((20000 + RANDOM % 40000))
while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((20000 + RANDOM % 40000)); done
program=("$build/app/lorevane" --site "http://127.0.0.1:$port"
         --version-page "http://127.0.0.1:$port/releases")

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One start of each before measuring, so both find the libraries and fonts in the page cache.
"$timer" "Lorevane by Tamsoril" "${program[@]}" >/dev/null
"$timer" "bare window" "$build/bench/bare_window" >/dev/null
for _ in $(seq "$runs"); do
  "$timer" "Lorevane by Tamsoril" "${program[@]}" >>"$work/program"
  "$timer" "bare window" "$build/bench/bare_window" >>"$work/bare"
done
program_ms=$(median <"$work/program")
bare=$(median <"$work/bare")
echo "start-up to a visible window, median of $runs starts under Xvfb:"
echo "  lorevane main window: $program_ms ms"
echo "  bare Qt window:       $bare ms"
awk -v p="$program_ms" -v b="$bare" 'BEGIN { printf "  ratio:                %.2f (target at most 1.30)\n", p / b }'
