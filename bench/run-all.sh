#!/usr/bin/env bash
# Runs every benchmark program of a release tree and prints one table of the
# ratios they measured, each against its own floor in the same run.
#
#   bench/run-all.sh BUILD_DIR [BENCHMARK FLAGS...]
#
# Flags after the folder go to every Google Benchmark program, for instance
# --benchmark_repetitions=9 or --benchmark_min_time=0.2.
set -euo pipefail

if [ $# -lt 1 ] || [ ! -d "$1/bench" ]; then
  echo "usage: bench/run-all.sh BUILD_DIR [BENCHMARK FLAGS...]" >&2
  echo "  BUILD_DIR: a tree configured with STEREO_BUILD_BENCH=ON and built" >&2
  exit 2
fi
BENCH=$1/bench
shift

PROGRAMS="bench_grey_pass bench_load_split bench_flip bench_save bench_repaint bench_decode_formats"
for program in $PROGRAMS bench_peak_memory bench_decode_memory bench_colour bench_colour_schemes bench_film bench_film_colour; do
  if [ ! -x "$BENCH/$program" ]; then
    echo "run-all.sh: $BENCH/$program is missing; build the tree first." >&2
    exit 1
  fi
done

LOG=$(mktemp /tmp/stereo-bench-log-XXXXXX)
trap 'rm -f "$LOG"' EXIT

for program in $PROGRAMS; do
  echo "== $program ==" >&2
  "$BENCH/$program" --benchmark_color=false "$@" | tee -a "$LOG"
done
echo "== bench_peak_memory ==" >&2
"$BENCH/bench_peak_memory" | tee -a "$LOG"
echo "== bench_decode_memory ==" >&2
"$BENCH/bench_decode_memory" | tee -a "$LOG"
# A small program of whole-picture runs; it needs opencv-doc's sample pictures.
echo "== bench_colour ==" >&2
"$BENCH/bench_colour" | tee -a "$LOG"
echo "== bench_colour_schemes ==" >&2
"$BENCH/bench_colour_schemes" | tee -a "$LOG"
# Whole films against the ffmpeg program.
echo "== bench_film ==" >&2
"$BENCH/bench_film" | tee -a "$LOG"
# A film's colour frame by frame, against each frame recovered alone.
echo "== bench_film_colour ==" >&2
"$BENCH/bench_film_colour" | tee -a "$LOG"

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
memory=$(free -g | awk '/^Mem:/ {print $2}')
echo
echo "All figures: $(nproc) cores ($cpu), $memory GiB of memory, $(uname -sr)."
echo "Times are medians of the repetitions; each ratio is taken within one run."
echo
echo "| figure | target | measured | met |"
echo "|---|---|---|---|"
grep '^| ' "$LOG" | grep -v '^| figure | target | measured | met |$' || true
echo
echo "Whole-process figures against other tools: bench/peers.sh $(dirname "$BENCH")"
