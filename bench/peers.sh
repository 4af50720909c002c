#!/usr/bin/env bash
# Whole-process runs of stereo-split against the tools a user would pick for
# the same job (the red channel as a grey 32-bit BMP, the blue channel as
# another): ImageMagick in its two fastest ways and a Pillow script, on the
# same 6000 x 4000 24-bit and 8-bit pictures, with the floor program beside
# them; then a batch of 64 pictures on one worker and on all cores. Then
# JPEG photographs into PNG: against Pillow, libvips and a floor of the
# JPEG's decode plus pigz on all cores compressing the same rows, at
# 6000 x 4000 and 12000 x 12000; a --pair against two frames; --colour into
# PNG against into BMP; a batch of 30 on all cores, its CPU a picture.
# Medians of 5 runs after one warm-up, warm page cache, every tool writing
# new files. Checks that every tool made the same pixels. Ends with the
# streaming split's own figures (bench/streaming.sh).
#
#   bench/peers.sh [BUILD_DIR]     (default: the checkout's build-bench, as `make bench` leaves it)
#   BASELINE=OTHER/stereo-split bench/peers.sh ...
#       adds PNG rows against another build of the tool (an earlier commit's)
set -euo pipefail

BUILD=${1:-$(cd "$(dirname "$0")/.." && pwd)/build-bench}
RUNS=5
PACKAGES="imagemagick python3-pil hyperfine time opencv-doc libjpeg-turbo-progs pigz libvips-tools"
# Debian's own interpreter, which is the one python3-pil installs into.
PYTHON=/usr/bin/python3

install_missing() {
  local missing=""
  for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
      missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "These Debian packages are missing:$missing" >&2
    echo "Install them as root (sudo apt-get install$missing), then run this again." >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends $missing
}

install_missing

SPLIT=$BUILD/src/cli/stereo-split
FLOOR=$BUILD/bench/split-floor
MAKE=$BUILD/bench/make-anaglyph
for tool in "$SPLIT" "$FLOOR" "$MAKE"; do
  if [ ! -x "$tool" ]; then
    echo "peers.sh: $tool is missing; build the release tree first (make bench)." >&2
    exit 1
  fi
done

WORK=$(mktemp -d /tmp/stereo-peers-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
OUT=$WORK/out
mkdir -p "$OUT"

# The plainest Pillow way: split the channels, merge each into a 32-bit
# picture (Pillow writes RGBA as a 32-bit BMP), fourth byte 0 as ours.
cat >"$WORK/pillow_split.py" <<'EOF'
import sys
from PIL import Image

source, left, right = sys.argv[1:4]
picture = Image.open(source).convert("RGB")
red, green, blue = picture.split()
fourth = Image.new("L", picture.size, 0)
Image.merge("RGBA", (red, red, red, fourth)).save(left, "BMP")
Image.merge("RGBA", (blue, blue, blue, fourth)).save(right, "BMP")
EOF

# Decodes every tool's two files and holds them against the picture itself:
# left grey from red, right grey from blue. The headers differ between tools
# (ImageMagick writes its fourth byte as 255, Pillow a resolution, ours keeps
# a colour table), so pixels are compared, not bytes.
cat >"$WORK/same_pixels.py" <<'EOF'
import sys
from PIL import Image

source = Image.open(sys.argv[1]).convert("RGB")
red, _, blue = source.split()
expected = {"left": list(red.getdata()), "right": list(blue.getdata())}
bad = 0
for pair in sys.argv[2:]:
    tool, left, right = pair.split(",")
    for side, path in (("left", left), ("right", right)):
        frame = Image.open(path).convert("RGB")
        grey = all(list(channel.getdata()) == expected[side] for channel in frame.split())
        if frame.size != source.size or not grey:
            print(f"peers.sh: {tool} made other pixels in its {side} frame ({path})")
            bad += 1
sys.exit(1 if bad else 0)
EOF

# Medians from hyperfine's JSON files, as rows of the table.
cat >"$WORK/rows.py" <<'EOF'
import json, sys

def medians(path):
    return {r["command"]: r["median"] for r in json.load(open(path))["results"]}

def row(label, top, bottom, goal="-", target=0.0):
    ratio = top / bottom
    met = "-"
    if goal != "-":
        met = "yes" if (ratio <= target if goal == "<=" else ratio >= target) else "NO"
    shown = "-" if goal == "-" else f"{goal} {target:.2f}"
    print(f"| {label} | {shown} | {ratio:.2f} ({top:.3f} s / {bottom:.3f} s) | {met} |")

if sys.argv[1] == "split":
    name, m = sys.argv[2], medians(sys.argv[3])
    ours = m["stereo-split"]
    ways = {way: m["ImageMagick " + way] for way in ("-separate", "-color-matrix")}
    fastest = min(ways, key=ways.get)
    title = f"Whole process {name}:"
    row(f"{title} ImageMagick's fastest ({fastest}) / stereo-split", ways[fastest], ours,
        ">=", 3.5)
    for way, seconds in ways.items():
        row(f"{title} ImageMagick {way} / stereo-split", seconds, ours)
    row(f"{title} Pillow / stereo-split", m["Pillow"], ours, ">=", 2.0)
    row(f"{title} stereo-split / floor program", ours, m["floor program"], "<=", 1.3)
elif sys.argv[1] == "batch":
    cores, m = int(sys.argv[2]), medians(sys.argv[3])
    # Only a machine of 4 or more cores can show the gain the target asks for.
    row(f"Batch of 64 2000x1500 24-bit files: --jobs 1 / all {cores} cores",
        m["one worker"], m["all cores"], ">=" if cores >= 4 else "-", 3.0)
else:
    # time|cpu LABEL GOAL TARGET JSON:COMMAND JSON:COMMAND [PICTURES PICTURES]:
    # the median wall time, or the mean CPU time (user and system) a picture.
    what, label, goal, target, top, bottom = sys.argv[1:7]
    pictures = [int(n) for n in sys.argv[7:9]] or [1, 1]
    def measured(spec, count):
        path, name = spec.split(":", 1)
        r = next(r for r in json.load(open(path))["results"] if r["command"] == name)
        return (r["median"] if what == "time" else r["user"] + r["system"]) / count
    row(label, measured(top, pictures[0]), measured(bottom, pictures[1]), goal, float(target))
EOF

hyperfine_args() {  # NAME COMMAND [NAME COMMAND]...
  while [ $# -gt 0 ]; do
    printf '%s\0' -n "$1" "$2"
    shift 2
  done
}

run_hyperfine() {  # JSON NAME COMMAND [NAME COMMAND]...
  local json=$1
  shift
  local args=()
  mapfile -d '' args < <(hyperfine_args "$@")
  # Every timed run writes new files, as a user's first split of a picture does.
  hyperfine -N --style basic --runs "$RUNS" --warmup 1 \
    --prepare "find $OUT -mindepth 1 -delete" --export-json "$json" "${args[@]}" >&2
  # Once more each, without clearing in between, to leave every tool's files
  # for the pixel check.
  hyperfine -N --style none --runs 1 "${args[@]}" >/dev/null
}

# ImageMagick writes a BMP3 file (40-byte header) of 32 bits a pixel only
# when the picture has an alpha channel and is told to keep it.
IM_BMP32="-define bmp3:alpha=true -type TrueColorAlpha"
RED_TO_ALL="'1 0 0 1 0 0 1 0 0'"
BLUE_TO_ALL="'0 0 1 0 0 1 0 0 1'"
# One read of the picture: the left frame from a clone, the right in place.
MATRIX_LEFT="( +clone -color-matrix $RED_TO_ALL $IM_BMP32"
MATRIX_LEFT="$MATRIX_LEFT -write BMP3:$OUT/matrix-left.bmp +delete )"

ROWS=$WORK/rows.md
: >"$ROWS"
for bits in 24 8; do
  name="6000x4000 $bits-bit"
  in=$WORK/anaglyph-$bits.bmp
  "$MAKE" "$bits" 6000 4000 "$in"
  echo "== $name ==" >&2
  run_hyperfine "$WORK/split-$bits.json" \
    "stereo-split" "$SPLIT $in $OUT/split-left.bmp $OUT/split-right.bmp" \
    "floor program" "$FLOOR $in $OUT/floor-left.bmp $OUT/floor-right.bmp" \
    "ImageMagick -separate" \
    "convert $in -channel RB -separate +channel $IM_BMP32 +adjoin BMP3:$OUT/separate-%d.bmp" \
    "ImageMagick -color-matrix" \
    "convert $in $MATRIX_LEFT -color-matrix $BLUE_TO_ALL $IM_BMP32 BMP3:$OUT/matrix-right.bmp" \
    "Pillow" "$PYTHON $WORK/pillow_split.py $in $OUT/pillow-left.bmp $OUT/pillow-right.bmp"
  "$PYTHON" "$WORK/same_pixels.py" "$in" \
    "stereo-split,$OUT/split-left.bmp,$OUT/split-right.bmp" \
    "ImageMagick -separate,$OUT/separate-0.bmp,$OUT/separate-1.bmp" \
    "ImageMagick -color-matrix,$OUT/matrix-left.bmp,$OUT/matrix-right.bmp" \
    "Pillow,$OUT/pillow-left.bmp,$OUT/pillow-right.bmp"
  echo "All tools made the same pixels for $name." >&2
  "$PYTHON" "$WORK/rows.py" split "$name" "$WORK/split-$bits.json" >>"$ROWS"
  rm -f "$in"
done

# The batch: 64 pictures of 2000 x 1500, copies of one file; each worker
# still reads and writes files of its own.
BATCH=$WORK/batch
mkdir -p "$BATCH"
"$MAKE" 24 2000 1500 "$BATCH/picture-00.bmp"
for i in $(seq -w 1 63); do cp "$BATCH/picture-00.bmp" "$BATCH/picture-$i.bmp"; done
FILES=$(ls "$BATCH"/picture-*.bmp | tr '\n' ' ')
echo "== batch ==" >&2
run_hyperfine "$WORK/batch.json" \
  "one worker" "$SPLIT --jobs 1 --out-dir $OUT $FILES" \
  "all cores" "$SPLIT --out-dir $OUT $FILES"
"$PYTHON" "$WORK/rows.py" batch "$(nproc)" "$WORK/batch.json" >>"$ROWS"
rm -rf "$BATCH"

# ---- JPEG photographs into PNG ----------------------------------------------
# An anaglyph of the stereo pair opencv-doc ships, as a camera would save it.
cat >"$WORK/photo.py" <<'EOF'
import glob, gzip, io, sys
from PIL import Image
Image.MAX_IMAGE_PIXELS = None
width, height, target = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
def find(name):
    for path in glob.glob("/usr/share/doc/opencv-doc/**/" + name + "*", recursive=True):
        data = open(path, "rb").read()
        return Image.open(io.BytesIO(gzip.decompress(data) if path.endswith(".gz") else data))
    sys.exit(f"peers.sh: {name} not found; install opencv-doc")
left = find("aloeL.jpg").convert("RGB").resize((width, height), Image.LANCZOS)
right = find("aloeR.jpg").convert("RGB").resize((width, height), Image.LANCZOS)
red, _, _ = left.split()
_, green, blue = right.split()
Image.merge("RGB", (red, green, blue)).save(target, quality=90)
EOF
# The floor's input: the two grey frames' rows, as the PNG files hold them.
cat >"$WORK/grey_rows.py" <<'EOF'
import sys
from PIL import Image
Image.MAX_IMAGE_PIXELS = None
source, target = sys.argv[1:3]
red, _, blue = Image.open(source).convert("RGB").split()
with open(target, "wb") as out:
    out.write(red.tobytes())
    out.write(blue.tobytes())
EOF
cat >"$WORK/pillow_png.py" <<'EOF'
import sys
from PIL import Image
source, left, right = sys.argv[1:4]
red, _, blue = Image.open(source).convert("RGB").split()
red.save(left)
blue.save(right)
EOF
# Each PNG holds exactly its channel of the JPEG as Pillow decodes it.
cat >"$WORK/same_png_pixels.py" <<'EOF'
import sys
from PIL import Image
red, _, blue = Image.open(sys.argv[1]).convert("RGB").split()
bad = 0
for pair in sys.argv[2:]:
    tool, left, right = pair.split(",")
    for path, channel in ((left, red), (right, blue)):
        if Image.open(path).convert("L").tobytes() != channel.tobytes():
            print(f"peers.sh: {tool} made other pixels in {path}")
            bad += 1
sys.exit(1 if bad else 0)
EOF
bytes_row() {  # LABEL GOAL TARGET TOP BOTTOM
  awk -v label="$1" -v goal="$2" -v target="$3" -v top="$4" -v bottom="$5" 'BEGIN {
    ratio = top / bottom
    met = goal == "-" ? "-" : ((goal == "<=" ? ratio <= target : ratio >= target) ? "yes" : "NO")
    shown = goal == "-" ? "-" : sprintf("%s %.2f", goal, target)
    printf "| %s | %s | %.3f (%d / %d bytes) | %s |\n", label, shown, ratio, top, bottom, met
  }' >>"$ROWS"
}
sizes() { echo $(($(stat -c %s "$1") + $(stat -c %s "$2"))); }
ratio_row() { "$PYTHON" "$WORK/rows.py" "$@" >>"$ROWS"; }

CORES=$(nproc)
PHOTO=$WORK/photo.jpg
floor_for() {  # JPEG: the floor script for it, its rows beside it
  "$PYTHON" "$WORK/grey_rows.py" "$1" "$WORK/rows.raw"
  # The JPEG decoded, then the same rows compressed by pigz on all cores
  # into a file of its own: one after the other.
  cat >"$WORK/floor.sh" <<EOF
djpeg -outfile /dev/null "$1"
pigz -p $CORES -c "$WORK/rows.raw" >"$OUT/rows.gz"
EOF
}

echo "== 6000x4000 JPEG to two .png ==" >&2
"$PYTHON" "$WORK/photo.py" 6000 4000 "$PHOTO"
floor_for "$PHOTO"
baseline=()
[ -n "${BASELINE:-}" ] && baseline=("baseline" "$BASELINE $PHOTO $OUT/base-l.png $OUT/base-r.png")
run_hyperfine "$WORK/png.json" \
  "stereo-split" "$SPLIT $PHOTO $OUT/l.png $OUT/r.png" \
  "floor" "sh $WORK/floor.sh" \
  "Pillow" "$PYTHON $WORK/pillow_png.py $PHOTO $OUT/pil-l.png $OUT/pil-r.png" \
  "libvips" "sh -c 'vips extract_band $PHOTO $OUT/vips-l.png 0 && vips extract_band $PHOTO $OUT/vips-r.png 2'" \
  "pair" "$SPLIT --pair $PHOTO $OUT/pair.png" \
  "${baseline[@]}"
"$PYTHON" "$WORK/same_png_pixels.py" "$PHOTO" "stereo-split,$OUT/l.png,$OUT/r.png" \
  "Pillow,$OUT/pil-l.png,$OUT/pil-r.png" "libvips,$OUT/vips-l.png,$OUT/vips-r.png"
J=$WORK/png.json
NAME="6000x4000 JPEG to two grey .png"
ratio_row time "$NAME: stereo-split / floor (djpeg + pigz -p $CORES of the same rows)" "<=" 1.5 \
  "$J:stereo-split" "$J:floor"
ratio_row time "$NAME: Pillow / stereo-split" - 0 "$J:Pillow" "$J:stereo-split"
ratio_row time "$NAME: libvips / stereo-split" - 0 "$J:libvips" "$J:stereo-split"
ours=$(sizes "$OUT/l.png" "$OUT/r.png")
bytes_row "$NAME, file sizes: ours / Pillow's" - 0 "$ours" "$(sizes "$OUT/pil-l.png" "$OUT/pil-r.png")"
bytes_row "$NAME, file sizes: ours / libvips'" - 0 "$ours" "$(sizes "$OUT/vips-l.png" "$OUT/vips-r.png")"
ratio_row time "6000x4000 JPEG to one --pair .png / to two .png frames" "<=" 1.1 "$J:pair" \
  "$J:stereo-split"
if [ -n "${BASELINE:-}" ]; then
  ratio_row time "$NAME: stereo-split / the baseline build" - 0 "$J:stereo-split" "$J:baseline"
  bytes_row "$NAME, file sizes: ours / the baseline build's" "<=" 1.02 "$ours" \
    "$(sizes "$OUT/base-l.png" "$OUT/base-r.png")"
fi

echo "== --colour into .png and .bmp ==" >&2
run_hyperfine "$WORK/colour.json" \
  "png" "$SPLIT --colour $PHOTO $OUT/cl.png $OUT/cr.png" \
  "bmp" "$SPLIT --colour $PHOTO $OUT/cl.bmp $OUT/cr.bmp"
ratio_row time "6000x4000 JPEG --colour: into two .png / into two .bmp" "<=" 1.2 \
  "$WORK/colour.json:png" "$WORK/colour.json:bmp"

echo "== 12000x12000 JPEG to two .png ==" >&2
"$PYTHON" "$WORK/photo.py" 12000 12000 "$PHOTO"
floor_for "$PHOTO"
run_hyperfine "$WORK/big-png.json" \
  "stereo-split" "$SPLIT $PHOTO $OUT/l.png $OUT/r.png" \
  "floor" "sh $WORK/floor.sh"
ratio_row time "12000x12000 JPEG to two grey .png: stereo-split / floor (djpeg + pigz -p $CORES)" \
  "<=" 2.0 "$WORK/big-png.json:stereo-split" "$WORK/big-png.json:floor"
rm -f "$PHOTO"

# The batch: 30 pictures of 3000 x 2000, copies of one; the floor's CPU is
# one picture's decode and its rows through pigz.
echo "== batch of 30 JPEGs to .png ==" >&2
BATCH=$WORK/batch
mkdir -p "$BATCH"
"$PYTHON" "$WORK/photo.py" 3000 2000 "$BATCH/photo-00.jpg"
for i in $(seq -w 1 29); do ln -f "$BATCH/photo-00.jpg" "$BATCH/photo-$i.jpg"; done
floor_for "$BATCH/photo-00.jpg"
FILES=$(ls "$BATCH"/photo-*.jpg | tr '\n' ' ')
baseline=()
[ -n "${BASELINE:-}" ] && baseline=("baseline" "$BASELINE --format png --out-dir $OUT $FILES")
run_hyperfine "$WORK/png-batch.json" \
  "stereo-split" "$SPLIT --format png --out-dir $OUT $FILES" \
  "floor" "sh $WORK/floor.sh" \
  "${baseline[@]}"
J=$WORK/png-batch.json
ratio_row cpu "Batch of 30 3000x2000 JPEGs to .png on all $CORES cores: CPU a picture / the floor's" \
  - 0 "$J:stereo-split" "$J:floor" 30 1
if [ -n "${BASELINE:-}" ]; then
  ratio_row cpu "Batch of 30 3000x2000 JPEGs to .png: CPU a picture, stereo-split / the baseline build" \
    "<=" 0.6 "$J:stereo-split" "$J:baseline" 30 30
fi
rm -rf "$BATCH" "$WORK/rows.raw"

echo
memory=$(free -g | awk '/^Mem:/ {print $2}')
echo "Whole processes, medians of $RUNS runs ($(nproc) cores, $memory GiB of memory):"
echo
echo "| figure | target | measured | met |"
echo "|---|---|---|---|"
cat "$ROWS"

echo
echo "The streaming split, whole processes:"
echo
"$(dirname "$0")/streaming.sh" "$BUILD"
