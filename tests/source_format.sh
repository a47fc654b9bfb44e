#!/usr/bin/env bash
# source_format.sh SOURCE_DIR CLANG_FORMAT: every C++ source and header of the project is as clang-format
# lays it out with the project's .clang-format.
set -euo pipefail
clang_format=$2
cd "$1"
# Every folder of the project's own, so that a new one is checked from its first file; the build
# folders and hidden ones are not the project's sources.
mapfile -t files < <(find . \( -path ./build -o -name '.*' -a ! -name . \) -prune -o \
                          \( -name '*.cpp' -o -name '*.h' \) -type f -print | sort)
"$clang_format" --dry-run --Werror "${files[@]}"
echo "${#files[@]} files formatted as .clang-format says"
