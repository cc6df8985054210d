#!/usr/bin/env bash
# End to end under a real X server: start pixmoor, click "Load View", type a path into the real
# open dialog, confirm, and check the pixels of the shown cell in a screenshot of the screen
# against the bitmap pixmoor-export makes of the same cell; then press Ctrl+= twice and check the
# cell at zoom 3 against pixmoor-export's image of it at --scale 3.
# The test starts its own Xvfb on the first free display of :71 to :79 and runs pixmoor there on
# X, whatever DISPLAY and QT_QPA_PLATFORM the caller has. Every wait has a limit and says what did
# not happen.
# Usage: viewer-e2e.sh PIXMOOR PIXMOOR_EXPORT VIEW_FILE
set -euo pipefail

source "$(dirname "$0")/x-server.sh"
require_tools Xvfb xdotool import compare

pixmoor=$1 exporter=$2 view=$3
begin_e2e

# Our own X server, on a display of our range that nobody else holds.
start_x_server 71 72 73 74 75 76 77 78 79

cp "$view" "$work/cell.v56"

# The first visible window whose name matches $1, or nothing.
window_named() {
  xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1
}
has_window() { [ -n "$(window_named "$1")" ]; }
has_no_window() { [ -z "$(window_named "$1")" ]; }
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }

"$pixmoor" &
pid=$!
wait_for 20 "the Pixmoor window did not appear" has_window '^Pixmoor$'
win=$(window_named '^Pixmoor$')
eval "$(xdotool getwindowgeometry --shell "$win")" # X, Y of the window's client area
echo "window $win at $X,$Y on $DISPLAY"

# "Load View" is at (424, 8), 75 x 25, in the window.
xdotool mousemove $((X + 424 + 37)) $((Y + 8 + 12)) click 1
wait_for 20 "the Open dialog did not appear" has_window '^Open$'
dialog=$(window_named '^Open$')
xdotool windowfocus "$dialog"
wait_for 5 "the Open dialog did not take the focus" has_focus "$dialog"
sleep 0.5
xdotool key ctrl+a
xdotool type --delay 10 "$work/cell.v56"
xdotool key Return
wait_for 10 "the Open dialog did not close" has_no_window '^Open$'
sleep 0.5

import -window root "$work/screen.png"
[ -n "${E2E_KEEP:-}" ] && cp "$work/screen.png" "$E2E_KEEP/pixmoor-e2e.png"
"$exporter" -o "$work/expected.bmp" "$work/cell.v56"
size=$(identify -format '%wx%h' "$work/expected.bmp")
# Image1 is at (248, 48) in the window; the cell shows at its top-left corner.
convert "$work/screen.png" -crop "${size}+$((X + 248))+$((Y + 48))" +repage "$work/shown.png"
differing=$(compare -metric AE "$work/shown.png" "$work/expected.bmp" null: 2>&1 || true)
echo "cell $size, differing pixels: $differing"
# A failed run's screen is kept only where E2E_KEEP names a folder.
fail() {
  [ -n "${E2E_KEEP:-}" ] && cp "$1" "$E2E_KEEP/$2"
  echo "FAIL: $3${E2E_KEEP:+ (screen kept in $E2E_KEEP/$2)}"
  exit 1
}
[ "$differing" = "0" ] || fail "$work/screen.png" pixmoor-e2e-failed.png "the window does not show the cell"

# Ctrl+= twice: zoom 3, each pixel of the cell a 3 x 3 square from the same corner.
xdotool windowfocus "$win"
wait_for 5 "the Pixmoor window did not take the focus" has_focus "$win"
xdotool key --window "$win" ctrl+equal ctrl+equal
sleep 0.5
import -window root "$work/zoomed.png"
"$exporter" --scale 3 -o "$work/expected3.png" "$work/cell.v56"
size3=$(identify -format '%wx%h' "$work/expected3.png")
convert "$work/zoomed.png" -crop "${size3}+$((X + 248))+$((Y + 48))" +repage "$work/shown3.png"
differing=$(compare -metric AE "$work/shown3.png" "$work/expected3.png" null: 2>&1 || true)
echo "cell at zoom 3 $size3, differing pixels: $differing"
[ "$differing" = "0" ] || fail "$work/zoomed.png" pixmoor-e2e-zoom-failed.png \
  "the window does not show the cell at zoom 3 after Ctrl+= twice"
echo "PASS"
