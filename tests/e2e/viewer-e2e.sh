#!/usr/bin/env bash
# End to end under a real X server: start pixmoor, click "Load View", type a path into the real
# open dialog, confirm, and check the pixels of the shown cell in a screenshot of the screen
# against the bitmap pixmoor-export makes of the same cell; then press Ctrl+= twice and check the
# cell at zoom 3 against pixmoor-export's image of it at --scale 3.
# Usage: viewer-e2e.sh PIXMOOR PIXMOOR_EXPORT VIEW_FILE
# E2E_DISPLAY=N runs the X server as display :N instead of the first free one.
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
  for tool in xvfb-run xdotool import compare; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: $tool is missing (scripts/deps installs it)"
      exit 77
    fi
  done
  display=(-a)
  [ -n "${E2E_DISPLAY:-}" ] && display=(-n "$E2E_DISPLAY")
  exec xvfb-run "${display[@]}" -s "-screen 0 1280x1024x24" "$0" --inside "$@"
fi
shift
pixmoor=$1 exporter=$2 view=$3
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
cp "$view" "$work/cell.v56"

"$pixmoor" &
pid=$!
win=$(xdotool search --sync --onlyvisible --name '^Pixmoor$' | head -n 1)
eval "$(xdotool getwindowgeometry --shell "$win")" # X, Y of the window's client area
echo "window $win at $X,$Y"

# "Load View" is at (424, 8), 75 x 25, in the window.
xdotool mousemove $((X + 424 + 37)) $((Y + 8 + 12)) click 1
dialog=$(xdotool search --sync --onlyvisible --name '^Open$' | head -n 1)
xdotool windowfocus --sync "$dialog"
sleep 0.5
xdotool key ctrl+a
xdotool type --delay 10 "$work/cell.v56"
xdotool key Return
for _ in $(seq 50); do
  xdotool search --onlyvisible --name '^Open$' >/dev/null 2>&1 || break
  sleep 0.1
done
sleep 0.5

import -window root "$work/screen.png"
[ -n "${E2E_KEEP:-}" ] && cp "$work/screen.png" "$E2E_KEEP/pixmoor-e2e.png"
"$exporter" -o "$work/expected.bmp" "$work/cell.v56"
size=$(identify -format '%wx%h' "$work/expected.bmp")
# Image1 is at (248, 48) in the window; the cell shows at its top-left corner.
convert "$work/screen.png" -crop "${size}+$((X + 248))+$((Y + 48))" +repage "$work/shown.png"
differing=$(compare -metric AE "$work/shown.png" "$work/expected.bmp" null: 2>&1 || true)
echo "cell $size, differing pixels: $differing"
if [ "$differing" != "0" ]; then
  cp "$work/screen.png" "${E2E_KEEP:-/tmp}/pixmoor-e2e-failed.png"
  echo "FAIL: the window does not show the cell (screen kept in ${E2E_KEEP:-/tmp}/pixmoor-e2e-failed.png)"
  exit 1
fi

# Ctrl+= twice: zoom 3, each pixel of the cell a 3 x 3 square from the same corner.
xdotool windowfocus --sync "$win"
xdotool key --window "$win" ctrl+equal ctrl+equal
sleep 0.5
import -window root "$work/zoomed.png"
"$exporter" --scale 3 -o "$work/expected3.png" "$work/cell.v56"
size3=$(identify -format '%wx%h' "$work/expected3.png")
convert "$work/zoomed.png" -crop "${size3}+$((X + 248))+$((Y + 48))" +repage "$work/shown3.png"
differing=$(compare -metric AE "$work/shown3.png" "$work/expected3.png" null: 2>&1 || true)
echo "cell at zoom 3 $size3, differing pixels: $differing"
if [ "$differing" != "0" ]; then
  cp "$work/zoomed.png" "${E2E_KEEP:-/tmp}/pixmoor-e2e-zoom-failed.png"
  echo "FAIL: the window does not show the cell at zoom 3 after Ctrl+= twice (screen kept in ${E2E_KEEP:-/tmp}/pixmoor-e2e-zoom-failed.png)"
  exit 1
fi
echo "PASS"
