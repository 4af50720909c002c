#!/bin/sh
# The film path under valgrind, on frames whose widths are not a multiple of
# swscale's vector blocks: FFmpeg's libraries are not built for the address
# sanitizer, so a write of theirs past one of our buffers shows only here.
# Usage: memcheck.sh STEREO_SPLIT
set -eu
tool=$1
for program in valgrind ffmpeg; do
  command -v "$program" >/dev/null || { echo "$program is not installed" >&2; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
for clip in "170x120 mpeg4 yuv420p" "163x121 libx264 yuv444p" "98x66 libx264 yuv422p"; do
  set -- $clip
  film=$work/$1-$2.mkv
  ffmpeg -v error -y -f lavfi -i "testsrc2=size=$1:rate=25" -frames:v 3 -c:v "$2" -pix_fmt "$3" "$film"
  for form in "--pair --layout sbs-half" "--colour --pair" "--lossless"; do
    outputs="$work/p.mkv"
    case $form in --lossless) outputs="$work/l.mkv $work/r.mkv" ;; esac
    # shellcheck disable=SC2086
    if ! valgrind -q --error-exitcode=99 "$tool" $form "$film" $outputs >"$work/log" 2>&1; then
      echo "memcheck.sh: $clip with $form:" >&2
      cat "$work/log" >&2
      status=1
    fi
  done
done
exit $status
