#!/bin/sh
# End to end: the real stereo binary on a virtual X server, driven by xdotool
# as a user would: load an anaglyph, flip the frames, save one, close.
#
# Usage: run_e2e.sh STEREO MAKE-FIXTURES CLOSE-WINDOW [SCREENSHOT.png]
# With SCREENSHOT.png the window after the load is also saved there.
# Exits 77 (skipped) when Xvfb, xdotool or ImageMagick is missing.
set -eu

stereo=$1
make_fixtures=$2
close_window=$3
screenshot_out=${4:-}

for tool in Xvfb xdotool import convert cmp; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
xvfb_pid=
stereo_pid=
cleanup() {
  if [ -n "$stereo_pid" ]; then kill "$stereo_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/stereo.log" ] && sed 's/^/stereo: /' "$work/stereo.log" >&2
  exit 1
}

# Runs a check until it holds, every tenth of a second, giving up after 15 s.
eventually() {
  tries=150
  until "$@"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.1
  done
}

# --- a display of our own, with no window manager ----------------------------
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
eventually test -s "$work/display" || fail "Xvfb did not start"
DISPLAY=:$(cat "$work/display")
export DISPLAY

mkdir "$work/in" "$work/out"
"$make_fixtures" "$work/in"

# A sanitizer build reports leaks in its exit code; system libraries' own are
# not ours to judge.
LSAN_OPTIONS="suppressions=$(dirname "$0")/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}" \
  QT_QPA_PLATFORM=xcb "$stereo" >"$work/stereo.log" 2>&1 &
stereo_pid=$!

# The visible windows of the program other than the main one: a dialog or the menu.
other_window() {
  xdotool search --onlyvisible --pid "$stereo_pid" 2>/dev/null | grep -v -x "$main" | head -n 1
}
has_other_window() { [ -n "$(other_window)" ]; }
no_other_window() { [ -z "$(other_window)" ]; }

find_main() {
  main=$(xdotool search --onlyvisible --name '^View Anaglyph as Parallel View or Cross Eye Picture' \
    2>/dev/null | head -n 1)
  [ -n "$main" ]
}
main=
eventually find_main || fail "the window did not appear"

# Without a window manager there is no frame: the client rectangle is the
# outer one, centred on the 1024 x 768 screen.
eval "$(xdotool getwindowgeometry --shell "$main")"
[ "$WIDTH" = 456 ] && [ "$HEIGHT" = 227 ] || fail "client is ${WIDTH}x$HEIGHT, not 456x227"
[ "$X" = $(((1024 - 456) / 2)) ] && [ "$Y" = $(((768 - 227) / 2)) ] ||
  fail "window at $X,$Y is not centred"
client_x=$X
client_y=$Y

# The middle of each image view, in screen pixels.
left_x=$((client_x + 2 + 112))
right_x=$((client_x + 228 + 2 + 112))
middle_y=$((client_y + 2 + 111))

rgb_at() {
  convert "$work/shot.png" -format \
    "%[fx:int(255*p{$1,$2}.r+0.5)],%[fx:int(255*p{$1,$2}.g+0.5)],%[fx:int(255*p{$1,$2}.b+0.5)]" info:
}
# True when the left pane's middle is grey $1 and the right pane's grey $2.
panes_show() {
  import -window root "$work/shot.png" 2>/dev/null || return 1
  [ "$(rgb_at "$left_x" "$middle_y")" = "$1,$1,$1" ] &&
    [ "$(rgb_at "$right_x" "$middle_y")" = "$2,$2,$2" ]
}

# Types a path into the file dialog now open and confirms it. A completion
# list may take the first Return, so Return is pressed until the dialog goes.
answer_dialog() {
  eventually has_other_window || fail "no file dialog opened"
  xdotool windowfocus --sync "$(other_window)"
  xdotool type --delay 20 "$1"
  for attempt in 1 2 3; do
    xdotool key Return
    if eventually no_other_window; then return 0; fi
  done
  fail "the file dialog did not close"
}

# Right press on a pane, then keys in the menu. Up from no item wraps to the
# last one, so the items are counted from the bottom.
choose_from_menu() {
  xdotool mousemove --window "$main" "$1" 100 click 3
  eventually has_other_window || fail "no context menu opened"
  shift
  xdotool key "$@"
}

# --- load: a left click on the left pane -------------------------------------
xdotool mousemove --window "$main" 100 100 click 1
answer_dialog "$work/in/anaglyph.bmp"
eventually panes_show 200 10 || fail "after the load the panes are not grey 200 and 10"
if [ -n "$screenshot_out" ]; then import -window "$main" -strip "$screenshot_out"; fi

# --- "Flip Frames", the last item of the right pane's menu -------------------
choose_from_menu 340 Up Return
eventually panes_show 10 200 || fail "after Flip Frames the panes are not exchanged"

# --- "Save Left Frame", the third item from the bottom -----------------------
choose_from_menu 100 Up Up Up Return
answer_dialog "$work/out/left frame.bmp"
saved_in_full() { cmp -s "$work/in/expected-right.bmp" "$work/out/left frame.bmp"; }
eventually saved_in_full || fail "the saved left frame is not the former right frame"

# --- close: asks nothing and ends with exit code 0 ---------------------------
"$close_window" "$main"
status=0
wait "$stereo_pid" || status=$?
stereo_pid=
[ "$status" = 0 ] || fail "stereo exited with $status"
echo "PASS"
