#!/bin/sh
# Renders a manual page as man and groff do and fails on any warning.
# A page beyond ASCII must be UTF-8 and say so in its first line, which is
# how preconv, and so groff -k and man, learn its encoding.
# Usage: check-man.sh PAGE.1
set -eu
page=$1
warnings=$(mktemp)
trap 'rm -f "$warnings"' EXIT

if LC_ALL=C grep -q "$(printf '[\200-\377]')" "$page"; then
  if ! iconv -f UTF-8 -t UTF-8 "$page" >/dev/null 2>&1; then
    echo "$page: not valid UTF-8"
    exit 1
  fi
  if ! head -n 1 "$page" | grep -q -i -F -- '-*- coding: UTF-8 -*-'; then
    echo "$page: holds more than ASCII but lacks '.\\\" -*- coding: UTF-8 -*-' in its first line"
    exit 1
  fi
fi

# -k: the encoding from that line; -ww: every warning groff knows; -z: check
# only, no output.
groff -k -man -Tutf8 -ww -z "$page" 2>"$warnings"
if [ -s "$warnings" ]; then
  cat "$warnings"
  exit 1
fi
# man renders for the locale's character set: a UTF-8 one keeps every letter.
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" >/dev/null 2>"$warnings"
if [ -s "$warnings" ]; then
  cat "$warnings"
  exit 1
fi
echo "$page renders without warnings"
