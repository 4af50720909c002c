#!/usr/bin/env bash
# Whole-process figures of the batch tool's streaming split: peak memory at
# sizes up to 12000 x 12000 for every input and output type, a batch of big
# pictures on 8 jobs and --colour at 6000 x 4000, the BMP path against its
# own I/O, and JPEG and PNG inputs against Pillow doing the same job. Medians of 5 runs after one
# warm-up, warm page cache, new output files.
#
#   bench/streaming.sh [BUILD_DIR]   (default: the checkout's build-bench)
set -euo pipefail

BUILD=${1:-$(cd "$(dirname "$0")/.." && pwd)/build-bench}
RUNS=5
PYTHON=/usr/bin/python3
SPLIT=$BUILD/src/cli/stereo-split
MAKE=$BUILD/bench/make-anaglyph
for tool in "$SPLIT" "$MAKE" /usr/bin/time hyperfine "$PYTHON"; do
  if ! command -v "$tool" >/dev/null; then
    echo "streaming.sh: $tool is missing (make bench, then bench/peers.sh installs the rest)." >&2
    exit 1
  fi
done

WORK=$(mktemp -d /tmp/stereo-streaming-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
OUT=$WORK/out
mkdir -p "$OUT"
ROWS=$WORK/rows.md
: >"$ROWS"

# Pictures in the other formats, written by Pillow from one of ours, or a
# photograph-like anaglyph made from the stereo pair that opencv-doc ships.
cat >"$WORK/convert.py" <<'EOF'
import sys
from PIL import Image
Image.MAX_IMAGE_PIXELS = None
source, target = sys.argv[1:3]
picture = Image.open(source).convert("RGB")
if target.endswith(".jpg"):
    picture.save(target, quality=90)
elif target.endswith(".tif"):
    picture.save(target, compression="tiff_lzw")
else:
    picture.save(target)
EOF
cat >"$WORK/photo.py" <<'EOF'
import glob, gzip, io, sys
from PIL import Image
width, height, target = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
def find(name):
    for path in glob.glob("/usr/share/doc/opencv-doc/**/" + name + "*", recursive=True):
        data = open(path, "rb").read()
        return Image.open(io.BytesIO(gzip.decompress(data) if path.endswith(".gz") else data))
    sys.exit(f"streaming.sh: {name} not found; install opencv-doc")
left = find("aloeL.jpg").convert("RGB").resize((width, height), Image.LANCZOS)
right = find("aloeR.jpg").convert("RGB").resize((width, height), Image.LANCZOS)
red, _, _ = left.split()
_, green, blue = right.split()
Image.merge("RGB", (red, green, blue)).save(target, quality=90) if target.endswith(".jpg") \
    else Image.merge("RGB", (red, green, blue)).save(target)
EOF
cat >"$WORK/pillow_png.py" <<'EOF'
import sys
from PIL import Image
source, left, right = sys.argv[1:4]
red, green, blue = Image.open(source).convert("RGB").split()
red.save(left)
blue.save(right)
EOF

peak_kib() {  # COMMAND... : the maximum resident set size in KiB
  rm -rf "$OUT" && mkdir -p "$OUT"
  /usr/bin/time -f "%M" -o "$WORK/rss" "$@" >/dev/null
  cat "$WORK/rss"
}

row() {  # LABEL GOAL TARGET VALUE [DETAIL]
  local met=-
  if [ "$2" != "-" ]; then
    met=$(awk -v v="$4" -v t="$3" -v g="$2" 'BEGIN { print ((g == "<=" ? v <= t : v >= t) ? "yes" : "NO") }')
  fi
  local shown="$2 $3"
  [ "$2" = "-" ] && shown=-
  echo "| $1 | $shown | $4${5:+ ($5)} | $met |" >>"$ROWS"
}

mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

# --- Peak memory ---------------------------------------------------------------
echo "== peak memory ==" >&2
"$MAKE" 24 2000 2000 "$WORK/small.bmp"
"$MAKE" 24 12000 12000 "$WORK/big.bmp"
small=$(peak_kib "$SPLIT" "$WORK/small.bmp" "$OUT/l.bmp" "$OUT/r.bmp")
big=$(peak_kib "$SPLIT" "$WORK/big.bmp" "$OUT/l.bmp" "$OUT/r.bmp")
row "Peak memory, 12000x12000 24-bit BMP to two .bmp frames, MiB" "<=" 32 "$(mib "$big")"
row "Peak memory, 12000x12000 minus 2000x2000, MiB" "<=" 8 "$(mib $((big - small)))"
for type in png jpg tif; do
  "$PYTHON" "$WORK/convert.py" "$WORK/big.bmp" "$WORK/big.$type"
  kib=$(peak_kib "$SPLIT" "$WORK/big.$type" "$OUT/l.bmp" "$OUT/r.bmp")
  row "Peak memory, 12000x12000 .$type input to two .bmp frames, MiB" "<=" 32 "$(mib "$kib")"
done
for type in png jpg tif; do
  kib=$(peak_kib "$SPLIT" "$WORK/big.bmp" "$OUT/l.$type" "$OUT/r.$type")
  row "Peak memory, 12000x12000 BMP to two .$type frames, MiB" "<=" 32 "$(mib "$kib")"
done
for type in png jps mpo; do
  kib=$(peak_kib "$SPLIT" --pair "$WORK/big.bmp" "$OUT/pair.$type")
  row "Peak memory, 12000x12000 BMP to one --pair .$type, MiB" "<=" 32 "$(mib "$kib")"
done
rm -f "$WORK"/big.png "$WORK"/big.jpg "$WORK"/big.tif
for i in 1 2 3 4 5 6 7 8; do ln -f "$WORK/big.bmp" "$WORK/batch-$i.bmp"; done
kib=$(peak_kib "$SPLIT" --jobs 8 --out-dir "$OUT" "$WORK"/batch-?.bmp)
row "Peak memory, batch of 8 pictures of 12000x12000 on --jobs 8, MiB" "<=" 272 "$(mib "$kib")"
rm -f "$WORK"/batch-?.bmp "$WORK/big.bmp" "$WORK/small.bmp"
# --colour holds the picture at 3 bytes a pixel beside the colour module's
# libraries and its working copy, which grows from 0.8 to 1.4 megapixels
# between 1500x1000 and 6000x4000: the difference is what grows with the
# picture.
"$PYTHON" "$WORK/photo.py" 6000 4000 "$WORK/colour-big.bmp"
"$PYTHON" "$WORK/photo.py" 1500 1000 "$WORK/colour-small.bmp"
big=$(peak_kib "$SPLIT" --colour "$WORK/colour-big.bmp" "$OUT/l.png" "$OUT/r.png")
small=$(peak_kib "$SPLIT" --colour "$WORK/colour-small.bmp" "$OUT/l.png" "$OUT/r.png")
row "Peak memory, 6000x4000 --colour to two .png frames, MiB" "-" - "$(mib "$big")" \
  "$(awk -v k="$big" 'BEGIN { printf "%.1f B/px", k * 1024 / 24e6 }'), 1500x1000: $(mib "$small") MiB"
row "Peak memory, 6000x4000 --colour beyond 1500x1000, B/px" "<=" 6 \
  "$(awk -v b="$big" -v s="$small" 'BEGIN { printf "%.2f", (b - s) * 1024 / (24e6 - 1.5e6) }')"
rm -f "$WORK/colour-big.bmp" "$WORK/colour-small.bmp"

# --- Time ------------------------------------------------------------------------
median() {  # JSON COMMAND-NAME
  "$PYTHON" -c 'import json,sys; print(next(r["median"] for r in json.load(open(sys.argv[1]))["results"] if r["command"] == sys.argv[2]))' "$1" "$2"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
timed() {  # JSON NAME COMMAND [NAME COMMAND]...
  local json=$1
  shift
  local args=()
  while [ $# -gt 0 ]; do args+=(-n "$1" "$2"); shift 2; done
  hyperfine -N --style basic --runs "$RUNS" --warmup 1 --prepare "find $OUT -mindepth 1 -delete" \
    --export-json "$json" "${args[@]}" >&2
}

for bits in 24 8; do
  echo "== $bits-bit BMP against its own I/O ==" >&2
  in=$WORK/anaglyph-$bits.bmp
  "$MAKE" "$bits" 6000 4000 "$in"
  "$SPLIT" "$in" "$WORK/ref-left.bmp" "$WORK/ref-right.bmp"
  # The same number of bytes into the same folder, from /dev/zero so that
  # the floor reads nothing but the input.
  cat >"$WORK/io.sh" <<EOF
cat "$in" >/dev/null
dd if=/dev/zero of="$OUT/l.bmp" bs=4M count=$(stat -c %s "$WORK/ref-left.bmp") iflag=count_bytes status=none
dd if=/dev/zero of="$OUT/r.bmp" bs=4M count=$(stat -c %s "$WORK/ref-right.bmp") iflag=count_bytes status=none
EOF
  timed "$WORK/io-$bits.json" \
    "stereo-split" "$SPLIT $in $OUT/l.bmp $OUT/r.bmp" \
    "input and output alone" "sh $WORK/io.sh"
  ours=$(median "$WORK/io-$bits.json" stereo-split)
  floor=$(median "$WORK/io-$bits.json" "input and output alone")
  row "6000x4000 $bits-bit BMP to two .bmp: whole process / (cat input + dd of the output bytes)" "<=" 1.2 \
    "$(ratio "$ours" "$floor")" "$(printf "%.3f s / %.3f s" "$ours" "$floor")"
  rm -f "$in"
done

for type in jpg png; do
  echo "== .$type input against Pillow ==" >&2
  in=$WORK/photo.$type
  "$PYTHON" "$WORK/photo.py" 6000 4000 "$in"
  timed "$WORK/pillow-$type.json" \
    "stereo-split" "$SPLIT $in $OUT/l.png $OUT/r.png" \
    "Pillow" "$PYTHON $WORK/pillow_png.py $in $OUT/pl.png $OUT/pr.png"
  ours=$(median "$WORK/pillow-$type.json" stereo-split)
  pillow=$(median "$WORK/pillow-$type.json" Pillow)
  row "6000x4000 .$type to two .png: Pillow / stereo-split" ">=" 2 "$(ratio "$pillow" "$ours")" \
    "$(printf "%.3f s / %.3f s" "$pillow" "$ours")"
  "$SPLIT" "$in" "$OUT/l.png" "$OUT/r.png"
  "$PYTHON" "$WORK/pillow_png.py" "$in" "$OUT/pl.png" "$OUT/pr.png"
  size=$(($(stat -c %s "$OUT/l.png") + $(stat -c %s "$OUT/r.png")))
  theirs=$(($(stat -c %s "$OUT/pl.png") + $(stat -c %s "$OUT/pr.png")))
  row "6000x4000 .$type to two .png: our files / Pillow's" "<=" 1.1 "$(ratio "$size" "$theirs")" \
    "$size / $theirs bytes"
done

echo "| figure | target | measured | met |"
echo "|---|---|---|---|"
cat "$ROWS"
