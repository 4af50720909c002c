#!/bin/sh
# Checks that both completions parse, then types command lines into bash and
# zsh on a pseudo-terminal and checks what each completes there.
# Usage: check-completions.sh BASH_COMPLETION ZSH_COMPLETION
# Exits 77, which ctest counts as skipped, when bash-completion, zsh or
# python3 is missing.
set -eu
bash_completion=$1 zsh_completion=$2
here=$(dirname "$0")
if [ ! -f /usr/share/bash-completion/bash_completion ] || ! command -v zsh >/dev/null 2>&1 ||
  ! command -v python3 >/dev/null 2>&1; then
  echo "bash-completion, zsh or python3 is not installed"
  exit 77
fi

bash -n "$bash_completion"
zsh -n "$zsh_completion"

# What the file names come from: one folder and one picture.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
names=$scratch/names
mkdir -p "$names/frames"
: >"$names/a.bmp"

# Each case: the line typed, then what completing its last word gives.
cases='stereo-split --n|--no-clobber --null
stereo-split --out|--out-dir
stereo-split --col|--color --colour
stereo-split --format=|bmp jpeg jpg jps mkv mp4 mpo png tif tiff webp
stereo-split --format |bmp jpeg jpg jps mkv mp4 mpo png tif tiff webp
stereo-split --format=j|jpeg jpg jps
stereo-split -n --format t|tif tiff
stereo-split --out-dir |frames
stereo-split --out-dir=f|frames
stereo-split --files-from |a.bmp frames
stereo-split --shard |
stereo-split --mem|--memory
stereo-split --memory |
stereo-split --ba|--base
stereo-split --flip=|
stereo-split --flip |a.bmp frames'

lines=$(printf '%s\n' "$cases" | cut -d'|' -f1)
want=$(printf '%s\n' "$cases" | cut -d'|' -f2)
status=0
for shell in bash zsh; do
  if [ "$shell" = bash ]; then completion=$bash_completion; else completion=$zsh_completion; fi
  # One shell for all the lines: each is a separate argument.
  got=$(printf '%s\n' "$lines" | tr '\n' '\0' |
    xargs -0 python3 "$here/complete-in-pty.py" "$shell" "$completion" "$names")
  if [ "$got" != "$want" ]; then
    echo "$shell completes differently (typed | got | wanted):"
    printf '%s\n' "$lines" >"$scratch/lines"
    printf '%s\n' "$got" >"$scratch/got"
    printf '%s\n' "$want" >"$scratch/want"
    paste -d'|' "$scratch/lines" "$scratch/got" "$scratch/want"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "completions parse and complete in bash and zsh"
exit "$status"
