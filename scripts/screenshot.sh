#!/usr/bin/env bash
# Remakes docs/main-window.png, the README's picture of the main window: the program's own
# windows on the demo site, a category and its first page chosen, the first novel's details
# shown. Builds with the release preset; needs no display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
source scripts/preset.sh
configure release
cmake --build --preset release -j"$(nproc)" --target lorevane-screenshot
mkdir -p docs
"$build/tools/lorevane-screenshot" docs/main-window.png
ls -l docs/main-window.png
