#!/bin/sh
# Installs the desktop files into a scratch prefix and checks them where a
# desktop looks for them. Usage: check-install.sh CMAKE BUILD_DIR APP_ID SIZES
# (SIZES: the icon sizes, a CMake list). Exits 77, which ctest counts as
# skipped, when a validator or file(1) is missing.
set -eu
cmake=$1 build_dir=$2 app_id=$3 sizes=$4

for tool in desktop-file-validate appstreamcli file; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is not installed"
    exit 77
  fi
done

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build_dir" --prefix "$prefix" --component desktop

share=$prefix/share
desktop=$share/applications/$app_id.desktop
metainfo=$share/metainfo/$app_id.metainfo.xml
desktop-file-validate "$desktop"
appstreamcli validate --no-net "$metainfo"

# The entry names its icon by id, found at every size and as a drawing; the
# metainfo names its entry by file name.
icon=$(sed -n 's/^Icon=//p' "$desktop")
for size in $(echo "$sizes" | tr ";" " "); do
  png=$share/icons/hicolor/${size}x$size/apps/$icon.png
  if ! file "$png" | grep -q "PNG image data, $size x $size,"; then
    echo "the icon $icon named by $desktop is not a $size x $size PNG at $png"
    exit 1
  fi
done
svg=$share/icons/hicolor/scalable/apps/$icon.svg
if ! file "$svg" | grep -q "SVG"; then
  echo "the icon $icon named by $desktop has no scalable drawing at $svg"
  exit 1
fi
launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")
if [ ! -f "$share/applications/$launchable" ]; then
  echo "the launchable $launchable named by $metainfo is not installed"
  exit 1
fi
echo "desktop files install and validate"
