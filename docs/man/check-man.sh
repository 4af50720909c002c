#!/bin/sh
# Renders a manual page as man and groff do and fails on any warning.
# Usage: check-man.sh PAGE.1
set -eu
page=$1
warnings=$(mktemp)
trap 'rm -f "$warnings"' EXIT

# -ww: every warning groff knows; -z: check only, no output.
groff -man -Tutf8 -ww -z "$page" 2>"$warnings"
if [ -s "$warnings" ]; then
  cat "$warnings"
  exit 1
fi
MANWIDTH=80 man --warnings -l "$page" >/dev/null 2>"$warnings"
if [ -s "$warnings" ]; then
  cat "$warnings"
  exit 1
fi
echo "$page renders without warnings"
