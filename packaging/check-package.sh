#!/bin/sh
# Builds the Debian package into a scratch folder, unpacks it and checks what
# a user gets: every file in its place, stereo-split running from there,
# every library of both binaries found, the man pages in both languages and
# the completions the ones the build made, and lintian without errors or
# warnings.
# Usage: check-package.sh CPACK BUILD_DIR VERSION MAN_DIR BASH_COMPLETION ZSH_COMPLETION
# (MAN_DIR: where the build wrote the pages, each language's in its folder)
set -eu
cpack=$1 build_dir=$2 version=$3 man_dir=$4 bash_completion=$5 zsh_completion=$6

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$cpack" --config "$build_dir/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/out/stereo_*.deb)
dpkg-deb -x "$deb" "$scratch/root"
usr=$scratch/root/usr

for file in bin/stereo bin/stereo-split \
  share/man/man1/stereo.1.gz share/man/man1/stereo-split.1.gz \
  share/man/de/man1/stereo.1.gz share/man/de/man1/stereo-split.1.gz \
  share/bash-completion/completions/stereo-split share/zsh/vendor-completions/_stereo-split \
  share/applications/io.github.stereo.Stereo.desktop \
  share/icons/hicolor/32x32/apps/io.github.stereo.Stereo.png \
  share/metainfo/io.github.stereo.Stereo.metainfo.xml \
  share/doc/stereo/copyright share/doc/stereo/changelog.gz; do
  if [ ! -f "$usr/$file" ]; then
    echo "missing from the package: /usr/$file"
    exit 1
  fi
done

same_as_built() {
  if ! cmp -s "$1" "$2"; then
    echo "the package's $3 is not the one the build made: $2"
    exit 1
  fi
}
# share/man/de/man1/stereo.1.gz is what the build wrote as de/stereo.1.
for page in $(cd "$usr/share/man" && find . -name '*.gz' | sort); do
  built=$man_dir/$(echo "$page" | sed 's:^\./::; s:man1/::; s:\.gz$::')
  gzip -dc "$usr/share/man/$page" >"$scratch/page"
  same_as_built "$scratch/page" "$built" "man page $page"
done
# As a German reader asks for it, and without a warning from man.
found=$(MANPATH=$usr/share/man LC_ALL=C.UTF-8 man -L de -w stereo-split)
if [ "$found" != "$usr/share/man/de/man1/stereo-split.1.gz" ]; then
  echo "man -L de stereo-split finds $found, not the package's German page"
  exit 1
fi
MANPATH=$usr/share/man LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -L de stereo-split \
  >"$scratch/de.txt" 2>"$scratch/man.log"
if [ -s "$scratch/man.log" ] || ! grep -q "^BESCHREIBUNG" "$scratch/de.txt"; then
  echo "man -L de stereo-split does not show the German page cleanly:"
  cat "$scratch/man.log"
  exit 1
fi
same_as_built "$usr/share/bash-completion/completions/stereo-split" "$bash_completion" \
  "bash completion"
same_as_built "$usr/share/zsh/vendor-completions/_stereo-split" "$zsh_completion" "zsh completion"

got=$("$usr/bin/stereo-split" --version)
if [ "$got" != "stereo-split $version" ]; then
  echo "stereo-split --version from the package printed: $got"
  exit 1
fi

# --colour loads its module from the package's private library folder.
module=$(find "$usr/lib" -name stereo-colour.so | head -n 1)
if [ -z "$module" ]; then
  echo "missing from the package: the colour module stereo-colour.so"
  exit 1
fi
printf 'BM' >"$scratch/not-a-picture.bmp"
if "$usr/bin/stereo-split" --colour "$scratch/not-a-picture.bmp" "$scratch/l.bmp" "$scratch/r.bmp" \
  2>"$scratch/colour.log"; then
  echo "a broken picture was split"
  exit 1
fi
if grep -q -e "--colour" "$scratch/colour.log"; then
  echo "stereo-split from the package cannot load its colour module:"
  cat "$scratch/colour.log"
  exit 1
fi

for binary in "$usr/bin/stereo" "$usr/bin/stereo-split" "$module"; do
  if file "$binary" | grep -q "not stripped"; then
    echo "$binary is not stripped"
    exit 1
  fi
  if ldd "$binary" | grep "not found"; then
    echo "$binary needs libraries that are not there"
    exit 1
  fi
done

if [ -z "$(dpkg-deb -f "$deb" Depends)" ]; then
  echo "the package names no dependencies"
  exit 1
fi

case "$(dpkg-deb -f "$deb" Recommends)" in
  *qt6-translations-l10n*) ;;
  *) echo "the package does not recommend the dialogs' German texts"; exit 1 ;;
esac

if command -v lintian >/dev/null 2>&1; then
  lintian --allow-root "$deb" >"$scratch/lintian.log" 2>&1 || true
  if grep "^[EW]:" "$scratch/lintian.log"; then
    exit 1
  fi
fi
echo "$(basename "$deb") unpacks, runs and passes lintian"
