#!/bin/sh
# Runs every fuzz target for SECONDS (default 60) on a fresh copy of its
# seeds, plus the conformance suite where the checkout has it. Prints the
# final statistics of each and exits non-zero when any run found anything;
# findings are kept in BUILD_DIR/fuzz-findings.
# Usage: fuzz/run-all.sh BUILD_DIR [SECONDS]
set -eu

if [ $# -lt 1 ]; then
  echo "usage: $0 BUILD_DIR [SECONDS]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
bmpsuite=${STEREO_BMPSUITE_DIR:-$here/../../shared/testdata/bmpsuite}
targets="fuzz_picture fuzz_bitmap fuzz_icon fuzz_metafile fuzz_split fuzz_stream_split
  fuzz_jpeg fuzz_png fuzz_tiff fuzz_webp fuzz_cli_list fuzz_film fuzz_colour"

work=$build/fuzz-run
findings=$build/fuzz-findings
rm -rf "$work" "$findings"
mkdir -p "$work" "$findings"
"$build/fuzz/make_seeds" "$work/seeds"
"$build/fuzz/make_format_seeds" "$work/seeds"
"$build/fuzz/make_film_seeds" "$work/seeds"

# Copies files into a corpus, behind a selector byte when one is given
# (fuzz_picture takes 0 as bmp, 1 ico, 2 emf, 3 wmf).
add_files() {
  corpus=$1
  selector=$2
  shift 2
  for file in "$@"; do
    [ -f "$file" ] || continue
    name=$(basename "$(dirname "$file")")-$(basename "$file")
    if [ -n "$selector" ]; then
      { printf "\\$selector"; cat "$file"; } >"$corpus/$name"
    else
      cp "$file" "$corpus/$name"
    fi
  done
}

# Saved findings go to the targets that read their kind; the conformance
# suite, where the checkout has it, to the bitmap targets.
add_extras() {
  target=$1
  corpus=$2
  r=$here/regressions
  s=$bmpsuite
  case $target in
    fuzz_bitmap | fuzz_split | fuzz_stream_split) add_files "$corpus" "" "$r"/*.bmp "$s"/[gqbx]/*.bmp ;;
    fuzz_icon) add_files "$corpus" "" "$r"/*.ico ;;
    fuzz_metafile) add_files "$corpus" "" "$r"/*.emf "$r"/*.wmf ;;
    fuzz_jpeg) add_files "$corpus" "" "$r"/*.jpg ;;
    fuzz_png) add_files "$corpus" "" "$r"/*.png ;;
    fuzz_tiff) add_files "$corpus" "" "$r"/*.tif ;;
    fuzz_webp) add_files "$corpus" "" "$r"/*.webp ;;
    fuzz_film) add_files "$corpus" "" "$r"/*.mkv "$r"/*.mp4 ;;
    fuzz_picture)
      add_files "$corpus" 000 "$r"/*.bmp "$s"/[gqbx]/*.bmp
      add_files "$corpus" 001 "$r"/*.ico
      add_files "$corpus" 002 "$r"/*.emf
      add_files "$corpus" 003 "$r"/*.wmf
      ;;
  esac
}

for target in $targets; do
  corpus=$work/$target/corpus
  mkdir -p "$corpus" "$work/$target/artifacts"
  cp -R "$work/seeds/$target/." "$corpus/"
  add_extras "$target" "$corpus"
done

# The targets are independent, so they run side by side.
for target in $targets; do
  (
    cd "$work/$target"
    status=0
    case $target in
      fuzz_jpeg | fuzz_png | fuzz_tiff | fuzz_webp) dict=$here/formats.dict ;;
      *) dict=$here/bmp.dict ;;
    esac
    "$build/fuzz/$target" -dict="$dict" -max_len=1048576 -rss_limit_mb=2048 \
      -timeout=10 -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$work/$target/artifacts/" corpus >log 2>&1 || status=$?
    echo "$status" >status
  ) &
done
wait

failed=0
for target in $targets; do
  dir=$work/$target
  status=$(cat "$dir/status")
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log")
  rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$dir/log")
  done_line=$(grep '^Done ' "$dir/log" || true)
  echo "$target: ${done_line:-stopped early} (executions ${runs:-?}, peak RSS ${rss:-?} MiB)"
  if [ "$status" -ne 0 ] || [ -n "$(ls "$dir/artifacts")" ]; then
    failed=1
    mkdir -p "$findings/$target"
    cp "$dir"/artifacts/* "$findings/$target/" 2>/dev/null || true
    cp "$dir/log" "$findings/$target/log"
    echo "  FINDING (exit $status): $findings/$target" >&2
    grep -E 'ERROR|runtime error|SUMMARY' "$dir/log" | head -5 | sed 's/^/  /' >&2
  fi
done
exit $failed
