#!/usr/bin/env bash
# close_under_accessibility.sh PROGRAM DEMO_SITE WALKER [ROUNDS]
# Under a real X server with a window manager and the accessibility bridge on, starts the
# program on the demo site again and again and closes its main window through the window
# manager as soon as the window is visible, often while the window is still being built. Each
# round has a session bus and an accessibility bus launcher of its own; in every second round a
# screen reader's walk of the whole accessibility tree (WALKER) has run before the program
# starts and goes on while it builds its window. Each time the program must end by itself,
# with exit code 0, within a few seconds.
set -euo pipefail
program=$1
demo_site=$2
walker=$3
rounds=${4:-30}

work=$(mktemp -d)
pids=()
round_pids=()
stop_round() {
  for pid in "${round_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${round_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  round_pids=()
}
cleanup() {
  stop_round
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

microseconds() { echo "${EPOCHREALTIME//[!0-9]/}"; }

# poll SECONDS COMMAND...: runs COMMAND every 5 ms until it succeeds (0) or SECONDS have gone (1).
poll() {
  local until=$(($(microseconds) + $1 * 1000000))
  shift
  until "$@"; do
    [ "$(microseconds)" -lt "$until" ] || return 1
    sleep 0.005
  done
}

wait_for_file() { poll 5 test -s "$1"; }

# shellcheck source-path=SCRIPTDIR disable=SC1091  # the helper beside it
. "$(dirname "$0")/x_server/start_x_server.sh"
start_x_server "$work" 1280x1024x24 || exit 1
pids+=("$x_server_pid")

"$demo_site" 0 >"$work/site" 2>/dev/null &
pids+=($!)
wait_for_file "$work/site" || { echo "the demo site did not start"; exit 1; }
site="http://127.0.0.1:$(head -n1 "$work/site")"

# The window manager answers within a fraction of a second on a quiet machine; a loaded one
# (the whole suite starting at once) can take seconds. One that ended is started once more, and
# what it said is shown if it never answers.
window_manager_answers() { wmctrl -m >/dev/null 2>&1; }
window_manager_is_up() { window_manager_answers || ! kill -0 "$wm_pid" 2>/dev/null; }
for attempt in 1 2; do
  openbox >"$work/wm.log" 2>&1 &
  wm_pid=$!
  pids+=("$wm_pid")
  poll 20 window_manager_is_up || true
  window_manager_answers && break
  echo "the window manager did not start (attempt $attempt):"
  if kill -0 "$wm_pid" 2>/dev/null; then
    echo "  it runs but does not answer"
  else
    code=0
    wait "$wm_pid" || code=$?
    echo "  it ended with $code"
  fi
  sed 's/^/  /' "$work/wm.log"
  [ "$attempt" -eq 2 ] && exit 1
  kill "$wm_pid" 2>/dev/null || true
done

export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

# A fresh session bus with the accessibility bus launcher on it, which has taken its name.
start_buses() {
  rm -f "$work/bus" "$work/bus.pid"
  dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$work/bus" 4>"$work/bus.pid"
  round_pids+=("$(cat "$work/bus.pid")")
  DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
  export DBUS_SESSION_BUS_ADDRESS
  /usr/libexec/at-spi-bus-launcher --launch-immediately --a11y=1 >/dev/null 2>&1 &
  round_pids+=($!)
  poll 5 launcher_has_its_name
}
launcher_has_its_name() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q true
}

# The program's window once the window manager shows it; a program that has ended has none.
window_is_visible() {
  window=$(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | head -n1 || true)
  [ -n "$window" ] || ! kill -0 "$program_pid" 2>/dev/null
}
program_has_ended() { ! kill -0 "$program_pid" 2>/dev/null; }

failures=0
fail_round() {
  echo "round $1: $2"
  head -n 20 "$work/program.log"
  failures=$((failures + 1))
}

for round in $(seq "$rounds"); do
  start_buses || { fail_round "$round" "no accessibility bus"; stop_round; continue; }
  walked=
  if [ $((round % 2)) -eq 0 ]; then
    rm -f "$work/walked"
    "$walker" "$work/walked" 2>/dev/null &
    round_pids+=($!)
    wait_for_file "$work/walked" || { fail_round "$round" "the walk did not finish"; stop_round; continue; }
    walked=" (after a walk)"
  fi

  : >"$work/program.log"
  "$program" --site "$site" --version-page "$site/releases" >"$work/program.log" 2>&1 &
  program_pid=$!
  window=
  if ! poll 10 window_is_visible || [ -z "$window" ]; then
    fail_round "$round" "no window appeared$walked"
    kill -9 "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
    stop_round
    continue
  fi
  wmctrl -i -c "$window"

  if ! poll 5 program_has_ended; then
    fail_round "$round" "still running 5 s after its window was closed$walked"
    kill -9 "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
  else
    code=0
    wait "$program_pid" || code=$?
    [ "$code" -eq 0 ] || fail_round "$round" "exit code $code$walked"
  fi
  stop_round
done
echo "$((rounds - failures)) of $rounds rounds ended with 0 when the window was closed as it appeared"
[ "$failures" -eq 0 ]
