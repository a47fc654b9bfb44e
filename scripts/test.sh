#!/usr/bin/env bash
# Installs what is missing, builds with the sanitizers and runs every test without a display, then
# builds the Debian packages and checks them with lintian.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# The preset "test" (CMakePresets.json): Debug, the sanitizers, warnings as errors, the
# benchmarks built too; its test preset runs without a display (QT_QPA_PLATFORM=offscreen).
cmake --preset test
cmake --build --preset test -j"$(nproc)"
ctest --preset test -j"$(nproc)"
# What ships is the Release build, not the sanitizers' one: its Debian packages are built in a
# folder of their own and must pass lintian without an error or a warning.
scripts/package.sh
bash tests/packaging/lintian_clean.sh build/package/*.deb
