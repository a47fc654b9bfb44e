#!/usr/bin/env bash
# Remakes docs/main-window.png, the README's picture of the main window: the program's own
# windows on the demo site, a category and its first page chosen, the first novel's details
# shown. Builds in build/release; needs no display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DLOREVANE_BUILD_TESTS=OFF
cmake --build build/release -j"$(nproc)" --target lorevane-screenshot
mkdir -p docs
build/release/tools/lorevane-screenshot docs/main-window.png
ls -l docs/main-window.png
