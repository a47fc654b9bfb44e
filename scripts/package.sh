#!/usr/bin/env bash
# Builds the program and the demo site in Release and makes their Debian packages in
# build/package: lorevane and lorevane-demo-site. Arguments are
# CMake settings for the build; the site and update addresses are fixed in the program here:
#   scripts/package.sh -DLOREVANE_SITE_BASE_URL=https://novels.example \
#                      -DLOREVANE_UPDATE_PAGE_URL=https://novels.example/releases
# Without arguments the package uses the demo site's addresses.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
source scripts/preset.sh
# Settings of an earlier run are not carried over: only the arguments of this one count.
configure package --fresh "$@"
cmake --build --preset package -j"$(nproc)"
(cd "$build" && cpack -G DEB)
ls -l "$build"/*.deb
