#!/usr/bin/env bash
# The batch tool's output writers against Pillow on the same job: two grey
# PNG frames (red and blue channels) of a 6000 x 4000 photograph, timed from
# the decoded picture to the last byte written, and the files' sizes; then
# the sizes on line art and on a black-and-white dither, where Huffman codes
# alone would do worst and the writers turn to runs; then the peak resident
# memory of every output type at 6000 x 4000, grey and colour. Medians of 5
# runs.
#
#   bench/writers.sh [BUILD_DIR]     (default: the checkout's build-bench, as `make bench` leaves it)
set -euo pipefail

BUILD=${1:-$(cd "$(dirname "$0")/.." && pwd)/build-bench}
RUNS=5
PYTHON=/usr/bin/python3
WRITE=$BUILD/bench/write-frames
# A photograph Debian ships (opencv-doc), enlarged, with a camera's noise.
PHOTO=/usr/share/doc/opencv-doc/examples/data/aloeL.jpg

if [ ! -x "$WRITE" ]; then
  echo "writers.sh: $WRITE is missing; build the release tree first (make bench)." >&2
  exit 1
fi
if [ ! -r "$PHOTO" ] || ! "$PYTHON" -c "import PIL" 2>/dev/null; then
  echo "writers.sh: needs opencv-doc and python3-pil (scripts/install-deps installs both)." >&2
  exit 1
fi

WORK=$(mktemp -d /tmp/stereo-writers-XXXXXX)
trap 'rm -rf "$WORK"' EXIT

cat >"$WORK/pictures.py" <<'PY'
import random, sys
from PIL import Image, ImageChops, ImageDraw

photo, work = sys.argv[1:3]
big = Image.open(photo).convert("RGB").resize((6000, 4000), Image.BICUBIC)
noise = Image.effect_noise(big.size, 6)
ImageChops.add(big, Image.merge("RGB", (noise,) * 3), 1.0, -128).save(f"{work}/photo.ppm")

random.seed(1)
art = Image.new("RGB", (3000, 2000), (250, 240, 200))
draw = ImageDraw.Draw(art)
for _ in range(400):
    x, y = random.randrange(3000), random.randrange(2000)
    box = (x, y, x + random.randrange(20, 300), y + random.randrange(20, 300))
    colour = tuple(random.randrange(256) for _ in range(3))
    draw.ellipse(box, fill=colour, outline=(0, 0, 0), width=4)
for _ in range(300):
    draw.text((random.randrange(3000), random.randrange(2000)), "STEREO 3D", fill=(0, 0, 0))
art.save(f"{work}/line-art.ppm")
big.resize((3000, 2000)).convert("1").convert("RGB").save(f"{work}/dither.ppm")
PY

# Pillow's way: split the channels, save each at its default settings.
cat >"$WORK/pillow_png.py" <<'PY'
import sys, time
from PIL import Image

source, left, right = sys.argv[1:4]
picture = Image.open(source)
picture.load()
start = time.perf_counter()
red, _, blue = picture.split()
red.save(left)
blue.save(right)
print(f"{time.perf_counter() - start:.3f}")
PY

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
size() { stat -c %s "$1"; }
row() {  # LABEL GOAL TARGET TOP BOTTOM [DETAIL]
  awk -v label="$1" -v goal="$2" -v target="$3" -v top="$4" -v bottom="$5" -v detail="${6:-}" '
    BEGIN {
      ratio = top / bottom
      met = "-"
      if (goal == "<=") met = ratio <= target ? "yes" : "NO"
      if (goal == ">=") met = ratio >= target ? "yes" : "NO"
      shown = goal == "-" ? "-" : sprintf("%s %.2f", goal, target)
      printf "| %s | %s | %.2f%s | %s |\n", label, shown, ratio, detail, met
    }'
}

"$PYTHON" "$WORK/pictures.py" "$PHOTO" "$WORK"
ROWS=$WORK/rows.md
: >"$ROWS"

for picture in photo line-art dither; do
  in=$WORK/$picture.ppm
  "$PYTHON" "$WORK/pillow_png.py" "$in" "$WORK/pillow-left.png" "$WORK/pillow-right.png" >/dev/null
  "$WRITE" png "$in" "$WORK/ours" >/dev/null
  # Same pixels: each file decodes to the channel it was made from.
  "$PYTHON" - "$in" "$WORK" <<'PY'
import sys
from PIL import Image
source, work = sys.argv[1:3]
red, _, blue = Image.open(source).split()
for side, channel in (("left", red), ("right", blue)):
    for tool in ("ours", "pillow"):
        if Image.open(f"{work}/{tool}-{side}.png").tobytes() != channel.tobytes():
            sys.exit(f"writers.sh: {tool}'s {side} frame of {source} has other pixels")
PY
  ours=$(($(size "$WORK/ours-left.png") + $(size "$WORK/ours-right.png")))
  pillow=$(($(size "$WORK/pillow-left.png") + $(size "$WORK/pillow-right.png")))
  if [ "$picture" = photo ]; then
    pillow_s=$(for _ in $(seq $RUNS); do
      "$PYTHON" "$WORK/pillow_png.py" "$in" "$WORK/pillow-left.png" "$WORK/pillow-right.png"
    done | median)
    ours_s=$(for _ in $(seq $RUNS); do "$WRITE" png "$in" "$WORK/ours" | cut -d' ' -f1; done | median)
    row "Two 6000x4000 grey PNG frames of a photograph: Pillow / ours" ">=" 2 "$pillow_s" "$ours_s" \
      " ($pillow_s s / $ours_s s)" >>"$ROWS"
    row "The same, file sizes: ours / Pillow" "<=" 1.10 "$ours" "$pillow" \
      " ($ours / $pillow bytes)" >>"$ROWS"
  else
    row "Two 3000x2000 grey PNG frames of $picture, file sizes: ours / Pillow" "-" 0 \
      "$ours" "$pillow" " ($ours / $pillow bytes)" >>"$ROWS"
  fi
  rm -f "$WORK"/ours-* "$WORK"/pillow-*
done

# Peak memory against the picture's own size: a frame of 6000 x 4000 grey
# pixels alone is 23 MiB, so staying below it shows that no frame is held.
for colour in "" --colour; do
  for type in png jpg tif pair-png pair-bmp jps mpo; do
    kib=$("$WRITE" "$type" $colour "$WORK/photo.ppm" "$WORK/out" | cut -d' ' -f2)
    rm -f "$WORK"/out*
    awk -v label="Peak resident memory, 6000x4000 to $type${colour:+ (colour)}" -v kib="$kib" \
      'BEGIN { printf "| %s | <= 32 MiB | %.1f MiB | %s |\n", label, kib / 1024, kib <= 32768 ? "yes" : "NO" }' \
      >>"$ROWS"
  done
done

echo
echo "Writers, medians of $RUNS runs ($(nproc) cores, $(free -g | awk '/^Mem:/ {print $2}') GiB of memory):"
echo
echo "| figure | target | measured | met |"
echo "|---|---|---|---|"
cat "$ROWS"
