# shellcheck shell=bash
# start_x_server.sh, sourced: start_x_server WORK-FOLDER SIZE
# Starts Xvfb on a display that nothing else uses, waits until it serves a client, and
# exports DISPLAY; the server's pid is left in x_server_pid. The server listens only on its
# socket file: an X client tries the abstract socket of the same name first and takes whatever
# answers there, which on a machine that shares its network namespace with another X server, or
# that forbids reaching abstract sockets, is not this server. Each display number is tried with
# its lock file, its socket file and its abstract name all free; when a server does not come up,
# or comes up and serves no client, the next number is tried. Says why and returns 1 when five
# have failed so. A server that lost its number to another started at the same moment has not
# failed: however many start at once, each goes on to a number of its own.
x_server_pid=

x_display_is_free() {
  [ ! -e "/tmp/.X$1-lock" ] && [ ! -e "/tmp/.X11-unix/X$1" ] &&
    ! grep -q " @/tmp/.X11-unix/X$1\$" /proc/net/unix 2>/dev/null
}

# x_server_serves NUMBER: the server started as x_server_pid runs, holds the display's lock
# file, and answers a client there.
x_server_serves() {
  kill -0 "$x_server_pid" 2>/dev/null &&
    [ "$({ tr -d ' ' <"/tmp/.X$1-lock"; } 2>/dev/null)" = "$x_server_pid" ] &&
    DISPLAY=":$1" xdotool getdisplaygeometry >/dev/null 2>&1
}

# x_display_taken NUMBER: another server, alive, holds the display's lock file.
x_display_taken() {
  local holder
  holder=$({ tr -d ' ' <"/tmp/.X$1-lock"; } 2>/dev/null) || return 1
  [ -n "$holder" ] && [ "$holder" != "$x_server_pid" ] && kill -0 "$holder" 2>/dev/null
}

start_x_server() {
  local work=$1 size=$2 number=0 attempt=1
  while [ "$attempt" -le 5 ]; do
    while ! x_display_is_free "$number"; do number=$((number + 1)); done
    # Without -displayfd the server takes the display's lock file, so that two servers started
    # at once on one number cannot both run.
    Xvfb ":$number" -screen 0 "$size" -nolisten tcp -nolisten local 2>"$work/x-server.log" &
    x_server_pid=$!
    for _ in $(seq 100); do
      if x_server_serves "$number"; then
        export DISPLAY=":$number"
        return 0
      fi
      kill -0 "$x_server_pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$x_server_pid" 2>/dev/null || ! x_display_taken "$number"; then
      {
        echo "Xvfb :$number (attempt $attempt) serves no client:"
        sed 's/^/  Xvfb: /' "$work/x-server.log" | tail -n 5
        DISPLAY=":$number" xdotool getdisplaygeometry 2>&1 | sed 's/^/  client: /' | tail -n 2
        stat -c '  %A %U %n' /tmp/.X11-unix /tmp/.X11-unix/* 2>&1
      } >&2
      attempt=$((attempt + 1))
    fi
    kill "$x_server_pid" 2>/dev/null || true
    wait "$x_server_pid" 2>/dev/null || true
    x_server_pid=
    number=$((number + 1))
  done
  echo "no X server could be started" >&2
  return 1
}
