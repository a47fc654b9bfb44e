#!/usr/bin/env bash
# man_page.sh PROGRAM PAGE.gz: the manual page renders without a warning from man or groff and
# names every option the program's --help lists.
set -euo pipefail
program=$1
page=$2
status=0
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
  echo "$page: $warnings" >&2
  status=1
fi
source=$(zcat "$page" | sed 's/\\-/-/g')
for option in $("$program" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
  grep -q -- "$option" <<<"$source" || { echo "$page does not name $option" >&2; status=1; }
done
exit $status
