#!/bin/sh
# Installs the desktop files into a scratch prefix and checks them where a
# desktop looks for them. Usage: check-install.sh CMAKE BUILD_DIR APP_ID
# Exits 77, which ctest counts as skipped, when a validator is missing.
set -eu
cmake=$1 build_dir=$2 app_id=$3

for tool in desktop-file-validate appstreamcli; do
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

# The entry names its icon by id; the metainfo names its entry by file name.
icon=$(sed -n 's/^Icon=//p' "$desktop")
if [ ! -f "$share/icons/hicolor/32x32/apps/$icon.png" ]; then
  echo "the icon $icon named by $desktop is not installed"
  exit 1
fi
launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")
if [ ! -f "$share/applications/$launchable" ]; then
  echo "the launchable $launchable named by $metainfo is not installed"
  exit 1
fi
echo "desktop files install and validate"
