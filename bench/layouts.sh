#!/usr/bin/env bash
# The pair layouts against plain side by side on one job: the grey pair of a
# 6000 x 4000 noisy picture written as PNG, BMP and JPS in sbs-half, tb and
# tb-half, each timed from the first row to the last byte and printed as a
# ratio to sbs of the same type in the same run, with the peak resident
# memory. Medians of 5 runs.
#
#   bench/layouts.sh [BUILD_DIR]     (default: the checkout's build-bench, as `make bench` leaves it)
set -euo pipefail

BUILD=${1:-$(cd "$(dirname "$0")/.." && pwd)/build-bench}
RUNS=5
PYTHON=/usr/bin/python3
WRITE=$BUILD/bench/write-frames

if [ ! -x "$WRITE" ]; then
  echo "layouts.sh: $WRITE is missing; build the release tree first (make bench)." >&2
  exit 1
fi

WORK=$(mktemp -d /tmp/stereo-layouts-XXXXXX)
trap 'rm -rf "$WORK"' EXIT

# A smooth picture under noise, so that halving has detail to filter and
# the encoders work as on a photograph.
"$PYTHON" - "$WORK/picture.ppm" <<'PY'
import sys
from PIL import Image, ImageChops
size = (6000, 4000)
base = Image.linear_gradient("L").resize(size)
noise = Image.effect_noise(size, 24)
picture = Image.merge("RGB", (base, ImageChops.add(base, noise, 2.0), noise))
picture.save(sys.argv[1])
PY

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
measure() {  # TYPE LAYOUT: "seconds peak-KiB", medians
  local seconds=() peaks=()
  for _ in $(seq $RUNS); do
    read -r s p < <("$WRITE" "$1" --layout "$2" "$WORK/picture.ppm" "$WORK/out")
    seconds+=("$s") peaks+=("$p")
  done
  echo "$(printf '%s\n' "${seconds[@]}" | median) $(printf '%s\n' "${peaks[@]}" | median)"
}

echo "| type | layout | seconds | ratio to sbs | peak MiB |"
echo "|---|---|---|---|---|"
for type in pair-png pair-bmp jps; do
  read -r base basePeak < <(measure "$type" sbs)
  awk -v t="$type" -v s="$base" -v p="$basePeak" \
    'BEGIN { printf "| %s | sbs | %.3f | 1.00 | %.1f |\n", t, s, p / 1024 }'
  for layout in sbs-half tb tb-half; do
    read -r seconds peak < <(measure "$type" "$layout")
    awk -v t="$type" -v l="$layout" -v s="$seconds" -v b="$base" -v p="$peak" \
      'BEGIN { printf "| %s | %s | %.3f | %.2f | %.1f |\n", t, l, s, s / b, p / 1024 }'
  done
done
