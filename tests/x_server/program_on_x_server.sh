#!/usr/bin/env bash
# program_on_x_server.sh PROGRAM CLOSE-WINDOW
# Starts the built program under a real X server of its own, as a user would, with its site and
# version page on a loopback port where nothing listens (so the version page is refused at
# once): its main window appears with its title, place and size, the network message follows,
# and once that is answered, closing the main window as a window manager does ends the program
# with 0.
set -euo pipefail
program=$1
close_window=$2

work=$(mktemp -d)
xvfb_pid=
program_pid=
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/program.log" ] && sed 's/^/program: /' "$work/program.log" >&2
  exit 1
}

# Waits up to $1 tenths of a second for a window named exactly $2; prints its id.
wait_for_window() {
  local tenths=$1 name=$2 id
  for _ in $(seq "$tenths"); do
    id=$(xdotool search --name "^${name}\$" 2>/dev/null | head -n 1 || true)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# shellcheck source-path=SCRIPTDIR disable=SC1091  # the helper beside it
. "$(dirname "$0")/start_x_server.sh"
start_x_server "$work" 1024x768x24 || fail "no X server"
xvfb_pid=$x_server_pid
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

# A loopback port that refuses connections.
port=$((20000 + RANDOM % 40000))
while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((20000 + RANDOM % 40000)); done
nowhere="http://127.0.0.1:$port"

"$program" --site "$nowhere" --version-page "$nowhere/releases" >"$work/program.log" 2>&1 &
program_pid=$!

main=$(wait_for_window 300 'Lorevane by Tamsoril') || fail "no main window titled 'Lorevane by Tamsoril'"
eval "$(xdotool getwindowgeometry --shell "$main")"
# shellcheck disable=SC2153  # set by the eval above
[ "$X,$Y,$WIDTH,$HEIGHT" = "50,50,652,564" ] ||
  fail "main window at $X,$Y size ${WIDTH}x$HEIGHT, not at 50,50 size 652x564"
echo "main window $main at $X,$Y, ${WIDTH}x$HEIGHT"

box=$(wait_for_window 300 '信息：') || fail "no network message box"
xdotool windowfocus --sync "$box"
xdotool key Return
for _ in $(seq 50); do
  xdotool search --name '^信息：$' >/dev/null 2>&1 || break
  sleep 0.1
done
xdotool search --name '^信息：$' >/dev/null 2>&1 && fail "the message box stayed after Return"
echo "network message answered"

"$close_window" "$main"
for _ in $(seq 100); do
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$program_pid" 2>/dev/null && fail "the program still runs after its main window was closed"
status=0
wait "$program_pid" || status=$?
program_pid=
[ "$status" -eq 0 ] || fail "the program ended with $status"
echo "program ended with 0"
