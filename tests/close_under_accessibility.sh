#!/usr/bin/env bash
# close_under_accessibility.sh PROGRAM_ON_SITE DEMO_SITE [ROUNDS]
# Under a real X server with a window manager and the accessibility bus on, starts the program
# on the demo site again and again, closes its main window through the window manager, and
# checks that each time the program ends by itself, with exit code 0, within a few seconds.
set -euo pipefail
program=$1
demo_site=$2
rounds=${3:-20}
title="Lorevane by Tamsoril"

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(cat "$work/display")"

"$demo_site" 0 >"$work/site" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/site" ] && break; sleep 0.05; done
site="http://127.0.0.1:$(head -n1 "$work/site")"

# One session bus for every round; the accessibility bus starts on it when the program asks.
dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$work/bus" 4>"$work/bus.pid"
pids+=("$(cat "$work/bus.pid")")
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
export DBUS_SESSION_BUS_ADDRESS
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 QT_QPA_PLATFORM=xcb
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 0.5

failures=0
for round in $(seq "$rounds"); do
  "$program" "$site" "$site/releases" >"$work/program.log" 2>&1 &
  program_pid=$!
  if ! xdotool search --sync --onlyvisible --name "^$title\$" >/dev/null 2>&1; then
    echo "round $round: the main window did not appear"
    failures=$((failures + 1))
    kill "$program_pid" 2>/dev/null || true
    continue
  fi
  sleep 0.2
  wmctrl -c "$title"
  ended=
  for tenths in $(seq 50); do
    if ! kill -0 "$program_pid" 2>/dev/null; then ended=yes; break; fi
    sleep 0.1
  done
  [ -n "$ended" ] && [ "$tenths" -gt 10 ] && echo "round $round: ended $tenths tenths of a second after the close"
  if [ -z "$ended" ]; then
    echo "round $round: still running 5 s after its window was closed"
    failures=$((failures + 1))
    kill -9 "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
    continue
  fi
  code=0
  wait "$program_pid" || code=$?
  if [ "$code" -ne 0 ]; then
    echo "round $round: exit code $code"
    cat "$work/program.log"
    failures=$((failures + 1))
  fi
done
echo "$((rounds - failures)) of $rounds rounds ended with 0 when the window was closed"
[ "$failures" -eq 0 ]
