#!/usr/bin/env bash
# program_start.sh PROGRAM VERSION RUN-SCRIPT
# The built program started from a terminal: --help and --version work without a display, an
# unknown option prints the usage and ends with 2, and without a display (none named, or one
# that cannot be opened) it says so in one line and ends with 1. The run script says the same
# line before it installs or builds anything.
set -uo pipefail
program=$1
version=$2
run_script=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  sed 's/^/  stdout: /' "$work/out"
  sed 's/^/  stderr: /' "$work/err"
  failures=$((failures + 1))
}

# start EXPECTED-CODE COMMAND...: runs COMMAND with no display, its output in $work/out and
# $work/err, and checks its exit code.
start() {
  local expected=$1 code=0
  shift
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" >"$work/out" 2>"$work/err" || code=$?
  [ "$code" -eq "$expected" ] || { fail "$* ended with $code, not $expected"; return 1; }
}

# one_line_said PATTERN: the command said one line on standard error, matching PATTERN, and
# nothing on standard output.
one_line_said() {
  [ -s "$work/out" ] && { fail "printed on standard output"; return; }
  [ "$(wc -l <"$work/err")" -eq 1 ] || { fail "said more or less than one line"; return; }
  grep -q -- "$1" "$work/err" || fail "its line does not match '$1'"
}

for help in --help -h; do
  start 0 "$program" "$help" && grep -q -- '--site <URL>' "$work/out" ||
    fail "$help does not describe --site"
done
start 0 "$program" --version && [ "$(cat "$work/out")" = "lorevane $version" ] ||
  fail "--version does not print 'lorevane $version'"
start 2 "$program" --no-such-option && grep -q '^Usage: ' "$work/err" ||
  fail "an unknown option does not print the usage"

start 1 "$program" && one_line_said '^lorevane: .*neither DISPLAY nor WAYLAND_DISPLAY is set.*xvfb-run'
cp "$work/err" "$work/no-display"

# A display that nothing serves.
number=99
while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do number=$((number + 1)); done
start 1 env DISPLAY=":$number" "$program" &&
  one_line_said "^lorevane: cannot open the display DISPLAY=:$number;.*xvfb-run"

start 1 bash "$run_script" && one_line_said '^lorevane: ' &&
  { cmp -s "$work/err" "$work/no-display" || fail "the run script's line differs from the program's"; }

[ "$failures" -eq 0 ] && echo "the program starts and refuses to start as it should"
[ "$failures" -eq 0 ]
