#!/usr/bin/env bash
# Installs what is missing, builds with the sanitizers and runs every test without a display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DLOREVANE_SANITIZE=ON -DLOREVANE_WERROR=ON \
      -DLOREVANE_BUILD_BENCH=ON
cmake --build build/test -j"$(nproc)"
cd build/test
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"
