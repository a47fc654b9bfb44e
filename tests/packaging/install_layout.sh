#!/usr/bin/env bash
# install_layout.sh BUILD-DIR APP-ID ICON-SIZE...: installs the build into a scratch prefix and
# checks that the program, its desktop entry, metainfo, manual page, copyright, changelog and every
# icon size land in their places.
set -euo pipefail
build=$1
id=$2
shift 2
sizes=("$@")
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

expected=(
  "bin/lorevane"
  "share/applications/$id.desktop"
  "share/metainfo/$id.metainfo.xml"
  "share/man/man1/lorevane.1.gz"
  "share/doc/lorevane/copyright"
  "share/doc/lorevane/changelog.gz"
)
for size in "${sizes[@]}"; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/$id.png")
done
status=0
for path in "${expected[@]}"; do
  if [ ! -s "$prefix/$path" ]; then
    echo "missing: $path" >&2
    status=1
  fi
done
[ -x "$prefix/bin/lorevane" ] || { echo "not executable: bin/lorevane" >&2; status=1; }
for size in "${sizes[@]}"; do
  file "$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png" |
    grep -q "PNG image data, $size x $size," || { echo "not a ${size}x$size PNG" >&2; status=1; }
done
grep -qx "Icon=$id" "$prefix/share/applications/$id.desktop" || { echo "desktop entry names another icon" >&2; status=1; }
[ $status -eq 0 ] && echo "installed: ${#expected[@]} files"
exit $status
