#!/usr/bin/env bash
# lintian_clean.sh DEB...: lintian finds no error and no warning in the packages (information
# and pedantic notes are shown but do not fail), and each executable has its manual page.
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: lintian_clean.sh DEB..." >&2; exit 2; }
status=0
for deb in "$@"; do
  files=$(dpkg-deb -c "$deb" | awk '{print $6}')
  for program in $(sed -n 's|^\./usr/bin/||p' <<<"$files"); do
    grep -qx "\./usr/share/man/man1/$program\.1\.gz" <<<"$files" ||
      { echo "$deb: no manual page for $program" >&2; status=1; }
  done
done
# lintian says so when it runs as root; that is no finding.
findings=$(lintian --fail-on error,warning "$@" 2>&1) || status=1
grep -v '^running with root privileges' <<<"$findings" || true
[ $status -eq 0 ] && echo "lintian: no error, no warning in $#"
exit $status
