#!/bin/sh
# Completes a few command lines with the bash completion and checks the
# zsh one parses. Usage: check-completions.sh FOLDER
# Exits 77, which ctest counts as skipped, when bash-completion or zsh is missing.
set -eu
dir=$1
framework=/usr/share/bash-completion/bash_completion
if [ ! -f "$framework" ] || ! command -v zsh >/dev/null 2>&1; then
  echo "bash-completion or zsh is not installed"
  exit 77
fi

# Prints the candidates for the words given, the last one being completed.
complete_words() {
  bash -c '
    . "$1"; . "$2"; shift 2
    COMP_WORDS=(stereo-split "$@"); COMP_CWORD=$#
    COMP_LINE="stereo-split $*"; COMP_POINT=${#COMP_LINE}
    _stereo_split
    [ ${#COMPREPLY[@]} -eq 0 ] || printf "%s\n" "${COMPREPLY[@]}"' bash "$framework" "$dir/stereo-split.bash" "$@"
}

expect() {
  want=$1
  shift
  got=$(complete_words "$@" | sort | tr '\n' ' ')
  if [ "$got" != "$want" ]; then
    echo "completing '$*': got '$got', want '$want'"
    exit 1
  fi
}

expect "--no-clobber --null " --n
expect "--out-dir " --out
expect "jpeg jpg jps " --format j
expect "" --shard ""
expect "--memory " --mem
expect "" --memory ""
zsh -n "$dir/_stereo-split"
echo "completions work"
