#!/usr/bin/env bash
# Rebuilds the demo site's cover pictures (demo/data/covers), the program's placeholder
# picture (app/resources/placeholder.png) and the program's icon in its sizes
# (packaging/icons/<size>.png) with tools/make_images.cpp, built with the release preset.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/preset.sh
configure release
cmake --build --preset release -j"$(nproc)" --target lorevane-make-images
mkdir -p demo/data/covers app/resources packaging/icons
QT_QPA_PLATFORM=offscreen "$build/tools/lorevane-make-images" demo/data/covers \
    app/resources/placeholder.png packaging/icons
ls -l demo/data/covers app/resources/placeholder.png packaging/icons
