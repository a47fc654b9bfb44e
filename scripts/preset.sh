# shellcheck shell=bash
# Sourced by the other scripts. configure PRESET [CMAKE-SETTING...]: configures the build folder
# of the preset (CMakePresets.json names it), showing CMake's output, and sets `build` to it.
configure() {
  local output
  # Printed once CMake is done, not through tee to /dev/fd/1: that reopens a standard output
  # which is a file, truncating what the caller's log already holds.
  output=$(cmake --preset "$@") || {
    printf '%s\n' "$output"
    return 1
  }
  printf '%s\n' "$output"
  build=$(sed -n 's/^-- Build files have been written to: //p' <<<"$output")
  if [ -z "$build" ]; then
    echo "cmake --preset $1 did not say where it configured" >&2
    return 1
  fi
}
