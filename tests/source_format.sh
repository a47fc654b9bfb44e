#!/usr/bin/env bash
# source_format.sh SOURCE_DIR CLANG_FORMAT: every C++ source and header of the project is as clang-format
# lays it out with the project's .clang-format.
set -euo pipefail
clang_format=$2
cd "$1"
mapfile -t files < <(find app bench catalogue cli demo download fuzz net pattern site tests text tools ui \
                          -name '*.cpp' -o -name '*.h' | sort)
"$clang_format" --dry-run --Werror "${files[@]}"
echo "${#files[@]} files formatted as .clang-format says"
