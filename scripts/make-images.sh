#!/usr/bin/env bash
# Rebuilds the demo site's cover pictures (demo/data/covers), the program's placeholder
# picture (app/resources/placeholder.png) and the program's icon in its sizes
# (packaging/icons/<size>.png) from tools/make_images.cpp.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck disable=SC2046
g++ -std=c++20 -O1 -fPIC -Wall -Wextra -o "$work/make_images" tools/make_images.cpp \
    $(pkg-config --cflags --libs Qt6Gui)
mkdir -p demo/data/covers app/resources packaging/icons
QT_QPA_PLATFORM=offscreen "$work/make_images" demo/data/covers app/resources/placeholder.png \
    packaging/icons
ls -l demo/data/covers app/resources/placeholder.png packaging/icons
