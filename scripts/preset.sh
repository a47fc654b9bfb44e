# shellcheck shell=bash
# Sourced by the other scripts. configure PRESET [CMAKE-SETTING...]: configures the build folder
# of the preset (CMakePresets.json names it), showing CMake's output, and sets `build` to it.
configure() {
  local output
  exec 3>&1
  output=$(cmake --preset "$@" | tee /dev/fd/3)
  exec 3>&-
  build=$(sed -n 's/^-- Build files have been written to: //p' <<<"$output")
  if [ -z "$build" ]; then
    echo "cmake --preset $1 did not say where it configured" >&2
    return 1
  fi
}
