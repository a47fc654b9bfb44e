#!/usr/bin/env bash
# Start-up to a visible main window, against a bare Qt Widgets window of the same size and place
# built beside it: both are started in turn under an X server of our own (Xvfb), several times,
# the program's site and version page on a loopback port where nothing listens, so the version
# page refuses the connection. Measured twice: without an accessibility bus, then with a session
# bus and the accessibility bus on it, accessibility switched on for both windows.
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
bus_pid=
launcher_pid=
trap '[ -n "$launcher_pid" ] && kill "$launcher_pid" 2>/dev/null
      [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null
      [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"' EXIT
# shellcheck source-path=SCRIPTDIR disable=SC1091  # the helper beside it
. "$(dirname "$0")/../tests/x_server/start_x_server.sh"
start_x_server "$work" 1024x768x24 || exit 1
xvfb_pid=$x_server_pid
export QT_QPA_PLATFORM=xcb
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"

port=$((20000 + RANDOM % 40000))
while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((20000 + RANDOM % 40000)); done
program=("$build/app/lorevane" --site "http://127.0.0.1:$port"
         --version-page "http://127.0.0.1:$port/releases")

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Medians of the program's and the bare window's starts, each started once before measuring so
# that both find the libraries and fonts in the page cache; the runs alternate.
measure() {
  local label=$1
  rm -f "$work/program" "$work/bare"
  "$timer" "Lorevane by Tamsoril" "${program[@]}" >/dev/null
  "$timer" "bare window" "$build/bench/bare_window" >/dev/null
  for _ in $(seq "$runs"); do
    "$timer" "Lorevane by Tamsoril" "${program[@]}" >>"$work/program"
    "$timer" "bare window" "$build/bench/bare_window" >>"$work/bare"
  done
  local program_ms bare
  program_ms=$(median <"$work/program")
  bare=$(median <"$work/bare")
  echo "start-up to a visible window, $label, median of $runs starts under Xvfb:"
  echo "  lorevane main window: $program_ms ms"
  echo "  bare Qt window:       $bare ms"
  awk -v p="$program_ms" -v b="$bare" 'BEGIN { printf "  ratio:                %.2f (target at most 1.10)\n", p / b }'
}

measure "no accessibility bus"

dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$work/bus" 4>"$work/bus.pid"
bus_pid=$(cat "$work/bus.pid")
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")
export DBUS_SESSION_BUS_ADDRESS QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
/usr/libexec/at-spi-bus-launcher --launch-immediately --a11y=1 >/dev/null 2>&1 &
launcher_pid=$!
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q true && break
  sleep 0.05
done
measure "with the accessibility bus"
