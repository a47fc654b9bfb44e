#!/usr/bin/env bash
# Checks that there is a display to open the program on, installs what is missing, builds,
# starts the demo site on 127.0.0.1:8790 and opens the program on it. The demo site stops when
# the program ends.
set -euo pipefail
cd "$(dirname "$0")/.."

# The program's window needs a display: say so, in the program's own words, before anything is
# installed or built. Qt platforms other than X and Wayland (offscreen, vnc...) need none.
no_display() {
  local what
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    what="no display to show its window on: neither DISPLAY nor WAYLAND_DISPLAY is set"
  else
    what="cannot open the display"
    [ -n "${DISPLAY:-}" ] && what+=" DISPLAY=$DISPLAY"
    [ -n "${WAYLAND_DISPLAY:-}" ] && what+=" WAYLAND_DISPLAY=$WAYLAND_DISPLAY"
  fi
  [ -n "${QT_QPA_PLATFORM:-}" ] && what+=" (QT_QPA_PLATFORM=$QT_QPA_PLATFORM)"
  echo "lorevane: $what; run it in a desktop session, or under a virtual X server: xvfb-run lorevane" >&2
  exit 1
}
needs_display=
case "${QT_QPA_PLATFORM:-}" in "" | *xcb* | *wayland*) needs_display=yes ;; esac
[ -z "$needs_display" ] || [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || no_display

scripts/install-deps.sh
# An X display that cannot be opened, when X is what the program will use (xdotool comes with
# the packages above).
if [ -n "$needs_display" ] && [ -z "${WAYLAND_DISPLAY:-}" ] &&
   ! xdotool getdisplaygeometry >/dev/null 2>&1; then
  no_display
fi
source scripts/preset.sh
configure release
cmake --build --preset release -j"$(nproc)" --target lorevane lorevane-demo-site

demo_pid=
if ! (exec 3<>/dev/tcp/127.0.0.1/8790) 2>/dev/null; then
  "$build/demo/lorevane-demo-site" 8790 >"$build/demo-site.log" 2>&1 &
  demo_pid=$!
  trap 'kill "$demo_pid" 2>/dev/null || true' EXIT
  for _ in $(seq 50); do
    (exec 3<>/dev/tcp/127.0.0.1/8790) 2>/dev/null && break
    sleep 0.1
  done
fi
"$build/app/lorevane"
