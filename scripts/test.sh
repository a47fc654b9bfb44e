#!/usr/bin/env bash
# Installs what is missing, builds with the sanitizers and runs every test without a display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# The preset "test" (CMakePresets.json): Debug, the sanitizers, warnings as errors, the
# benchmarks built too; its test preset runs without a display (QT_QPA_PLATFORM=offscreen).
cmake --preset test
cmake --build --preset test -j"$(nproc)"
ctest --preset test -j"$(nproc)"
