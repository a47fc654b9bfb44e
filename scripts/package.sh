#!/usr/bin/env bash
# Builds the program in Release and makes its Debian package in build/package. Arguments are
# CMake settings for the build; the site and update addresses are fixed in the program here:
#   scripts/package.sh -DLOREVANE_SITE_BASE_URL=https://novels.example \
#                      -DLOREVANE_UPDATE_PAGE_URL=https://novels.example/releases
# Without arguments the package uses the demo site's addresses.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# Settings of an earlier run are not carried over: only the arguments of this one count.
rm -f build/package/CMakeCache.txt
cmake -S . -B build/package -DCMAKE_BUILD_TYPE=Release -DLOREVANE_BUILD_TESTS=OFF \
      -DLOREVANE_BUILD_BENCH=OFF "$@"
cmake --build build/package -j"$(nproc)" --target lorevane
(cd build/package && cpack -G DEB)
ls -l build/package/*.deb
