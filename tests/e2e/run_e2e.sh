#!/bin/sh
# End to end: the real stereo binary on a virtual X server with a window
# manager (openbox), driven by xdotool as a user would: started through a
# link, centred by its outer rectangle, load an anaglyph, flip the frames,
# save one, meet the error box once, minimise and restore, close. Then once
# more under its own name, for the class the desktop entry names.
#
# Usage: run_e2e.sh STEREO MAKE-FIXTURES CLOSE-WINDOW DESKTOP-ENTRY [FOLDER]
# With FOLDER, screenshot.png (the window after the load) and
# screenshot-dialog.png (the open dialog with its picture pane) go there.
# Exits 77 (skipped) when Xvfb, openbox, xdotool, xprop, xwininfo or
# ImageMagick is missing.
set -eu

stereo=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
make_fixtures=$2
close_window=$3
desktop_entry=$4
screenshots=${5:-}

for tool in Xvfb openbox xdotool xprop xwininfo import convert cmp; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
xvfb_pid=
wm_pid=
stereo_pid=
cleanup() {
  if [ -n "$stereo_pid" ]; then kill "$stereo_pid" 2>/dev/null || true; fi
  if [ -n "$wm_pid" ]; then kill "$wm_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/stereo.log" ] && sed 's/^/stereo: /' "$work/stereo.log" >&2
  exit 1
}

# Runs a check until it holds, every tenth of a second, giving up after 15 s
# (`soon`: after 2 s).
eventually() {
  tries=150
  until "$@"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.1
  done
}
soon() {
  tries=20
  until "$@"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.1
  done
}

# --- a display of our own, with openbox managing it ---------------------------
screen_w=1024
screen_h=768
Xvfb -displayfd 3 -screen 0 ${screen_w}x${screen_h}x24 -nolisten tcp 3>"$work/display" \
  2>"$work/xvfb.log" &
xvfb_pid=$!
eventually test -s "$work/display" || fail "Xvfb did not start"
DISPLAY=:$(cat "$work/display")
export DISPLAY
# openbox runs its start-up command once it manages windows; a window mapped
# before that is adopted and placed by openbox's own rules.
HOME=$work openbox --sm-disable --startup "touch $work/wm-ready" >"$work/openbox.log" 2>&1 &
wm_pid=$!
eventually test -e "$work/wm-ready" || fail "openbox did not start"

mkdir "$work/in" "$work/out" "$work/bin"
"$make_fixtures" "$work/in"

# A sanitizer build reports leaks in its exit code; system libraries' own are
# not ours to judge.
start_stereo() {
  LSAN_OPTIONS="suppressions=$(dirname "$0")/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}" \
    QT_QPA_PLATFORM=xcb "$1" >"$work/stereo.log" 2>&1 &
  stereo_pid=$!
}

find_main() {
  main=$(xdotool search --all --onlyvisible --pid "$stereo_pid" \
    --name '^View Anaglyph as Parallel View or Cross Eye Picture$' 2>/dev/null | head -n 1)
  [ -n "$main" ]
}

close_stereo() {
  "$close_window" "$main"
  status=0
  wait "$stereo_pid" || status=$?
  stereo_pid=
  [ "$status" = 0 ] || fail "stereo exited with $status"
}

# The visible windows of the program other than the main one: a dialog, the
# menu or the error box.
other_window() {
  xdotool search --onlyvisible --pid "$stereo_pid" 2>/dev/null | grep -v -x "$main" | head -n 1
}
has_other_window() { [ -n "$(other_window)" ]; }
no_other_window() { [ -z "$(other_window)" ]; }

# A window's client rectangle on the screen: sets win_x, win_y, win_w, win_h.
client_rect() {
  info=$(xwininfo -id "$1")
  win_x=$(echo "$info" | sed -n 's/.*Absolute upper-left X: *//p')
  win_y=$(echo "$info" | sed -n 's/.*Absolute upper-left Y: *//p')
  win_w=$(echo "$info" | sed -n 's/.*Width: *//p')
  win_h=$(echo "$info" | sed -n 's/.*Height: *//p')
}

# The frame openbox put around the main window: sets frame_l, _r, _t, _b.
frame_known() {
  extents=$(xprop -id "$main" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ' ')
  [ -n "$extents" ] || return 1
  IFS=, read -r frame_l frame_r frame_t frame_b <<END
$extents
END
  [ "$frame_t" -gt 0 ]
}

# Started through a link, the program takes its title from the link's name.
ln -s "$stereo" "$work/bin/Anaglyph.View"
start_stereo "$work/bin/Anaglyph.View"
main=
eventually find_main || fail "the window did not appear"
eventually frame_known || fail "openbox put no frame around the window"

# The outer rectangle, frame and caption included, is centred on the screen.
outer_w=$((456 + frame_l + frame_r))
outer_h=$((227 + frame_t + frame_b))
centred() {
  client_rect "$main"
  [ "$((win_x - frame_l))" = $(((screen_w - outer_w) / 2)) ] &&
    [ "$((win_y - frame_t))" = $(((screen_h - outer_h) / 2)) ]
}
eventually centred ||
  fail "outer corner at $((win_x - frame_l)),$((win_y - frame_t)) for ${outer_w}x$outer_h is not centred"
[ "$win_w" = 456 ] && [ "$win_h" = 227 ] || fail "client is ${win_w}x$win_h, not 456x227"
client_x=$win_x
client_y=$win_y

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

# Waits for the dialog or box titled $1 and sets `dialog` to it.
visible_names() {
  for window in $(xdotool search --onlyvisible --pid "$stereo_pid" 2>/dev/null); do
    printf ' "%s"' "$(xdotool getwindowname "$window")"
  done
}
window_titled() {
  dialog=$(xdotool search --all --onlyvisible --pid "$stereo_pid" --name "^$1\$" 2>/dev/null | head -n 1)
  [ -n "$dialog" ]
}
expect_window() {
  eventually window_titled "$1" || fail "no window \"$1\" opened; shown:$(visible_names)"
}

window_gone() { ! xdotool search --onlyvisible --pid "$stereo_pid" 2>/dev/null | grep -q -x "$1"; }

# Types a path over the name box of the file dialog titled $1 and confirms
# it. A completion list may take the first Return, so Return is pressed until
# the dialog goes.
answer_dialog() {
  expect_window "$1"
  xdotool windowfocus --sync "$dialog"
  sleep 0.3
  # Alt+N ("Datei&name:") puts the focus in the name box, wherever it was.
  xdotool key alt+n ctrl+a
  xdotool type --delay 40 "$2"
  for attempt in 1 2 3; do
    xdotool key Return
    if soon window_gone "$dialog"; then return 0; fi
  done
  fail "the file dialog \"$1\" did not close; shown:$(visible_names)"
}

# Right press on a pane at $1,100 in the window, then keys in the menu. Up
# from no item wraps to the last one, so the items are counted from the
# bottom. The menu's corner lies up and to the left of the pointer by the
# frame's left edge and its top, caption included.
choose_from_menu() {
  xdotool mousemove --window "$main" "$1" 100 click 3
  eventually has_other_window || fail "no context menu opened"
  client_rect "$(other_window)"
  [ "$win_x" = $((client_x + $1 - frame_l)) ] && [ "$win_y" = $((client_y + 100 - frame_t)) ] ||
    fail "menu at $win_x,$win_y for a press at $((client_x + $1)),$((client_y + 100))"
  shift
  # Keys sent before Qt's menu has grabbed the keyboard reach the window.
  sleep 0.3
  xdotool key "$@"
}

# --- load: a left click on the left pane -------------------------------------
xdotool mousemove --window "$main" 100 100 click 1
answer_dialog "Öffnen" "$work/in/anaglyph.bmp"
eventually panes_show 200 10 || fail "after the load the panes are not grey 200 and 10"
if [ -n "$screenshots" ]; then import -window "$main" -strip "$screenshots/screenshot.png"; fi

# --- "Flip Frames", the last item of the right pane's menu -------------------
choose_from_menu 340 Up Return
eventually panes_show 10 200 || fail "after Flip Frames the panes are not exchanged"

# --- "Save Left Frame", the third item from the bottom -----------------------
choose_from_menu 100 Up Up Up Return
answer_dialog "Speichern unter" "$work/out/left frame.bmp"
saved_in_full() { cmp -s "$work/in/expected-right.bmp" "$work/out/left frame.bmp"; }
eventually saved_in_full || fail "the saved left frame is not the former right frame"

# --- the error box: an unknown extension, captioned with the link's name -----
xdotool mousemove --window "$main" 100 100 click 1
expect_window "Öffnen"
if [ -n "$screenshots" ]; then
  # The remembered anaglyph is selected and shown in the pane.
  sleep 1
  import -frame -window "$dialog" -strip "$screenshots/screenshot-dialog.png"
fi
answer_dialog "Öffnen" "$work/in/picture.jpg"
expect_window "Anaglyph"
xdotool windowfocus --sync "$dialog"
sleep 0.3
xdotool key Return
eventually window_gone "$dialog" || fail "the error box did not close"
eventually panes_show 10 200 || fail "after the error the frames changed"

# --- minimised and restored, the panes are as they were ----------------------
window_state() { xprop -id "$main" WM_STATE | grep -q "window state: $1"; }
xdotool windowminimize "$main"
eventually window_state Iconic || fail "the window was not minimised"
xdotool windowactivate "$main"
eventually window_state Normal || fail "the window was not restored"
client_rect "$main"
[ "$win_w" = 456 ] && [ "$win_h" = 227 ] || fail "restored client is ${win_w}x$win_h"
eventually panes_show 10 200 || fail "after minimise and restore the panes changed"

# --- close: asks nothing and ends with exit code 0 ---------------------------
close_stereo

# --- under its own name, the window's class is the desktop entry's -----------
start_stereo "$stereo"
eventually find_main || fail "the window did not appear the second time"
wm_class=$(xprop -id "$main" WM_CLASS | sed -n 's/.*= "[^"]*", "\([^"]*\)"$/\1/p')
startup_class=$(sed -n 's/^StartupWMClass=//p' "$desktop_entry")
[ "$wm_class" = "$startup_class" ] ||
  fail "the window's class \"$wm_class\" is not StartupWMClass \"$startup_class\""
close_stereo
echo "PASS"
