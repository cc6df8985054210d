#!/usr/bin/env bash
# End to end under a real X server: start pixmoor on a view, open the cell window with Ctrl+I,
# zoom in with + past the window's size, then turn the mouse wheel with Ctrl held over a pixel
# and check by screenshots that the same cell pixel stayed under the pointer: the pointer's
# pixel and its neighbours one pixel away (zoom screen pixels away) show the same colours
# before and after, and the title names the new zoom.
# The test starts its own Xvfb on the first free display of :85 to :87 and runs pixmoor there
# on X. Every wait has a limit and says what did not happen.
# Usage: cell-window-e2e.sh PIXMOOR VIEW_FILE
set -euo pipefail

# Debian's Python, which has python3-pil.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
for tool in Xvfb xdotool import "$python"; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is missing (scripts/deps installs it)"
    exit 77
  fi
done
if ! "$python" -c 'import PIL' 2>/dev/null; then
  echo "SKIP: python3-pil is missing (scripts/deps installs it)"
  exit 77
fi

pixmoor=$1 view=$2
work=$(mktemp -d)
xvfb_pid="" pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

e2e_fail() {
  echo "FAIL: $1"
  exit 1
}
source "$(dirname "$0")/x-server.sh"

start_x_server 85 86 87

cp "$view" "$work/walker.v56"
window_named() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
has_window() { [ -n "$(window_named "$1")" ]; }
title_of() { xdotool getwindowname "$1" 2>/dev/null; }
title_has() { [[ "$(title_of "$1")" == *"$2"* ]]; }
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }

"$pixmoor" "$work/walker.v56" &
pid=$!
wait_for 20 "the Pixmoor window did not appear" has_window '^Pixmoor'
main=$(window_named '^Pixmoor')
xdotool windowfocus "$main"
wait_for 5 "the Pixmoor window did not take the focus" has_focus "$main"
# Keys go through XTEST to the focused window: keys sent to a window directly leave Qt's
# modifier state behind (a Ctrl sent so stays held for the keys after it).
xdotool key ctrl+i
wait_for 10 "Ctrl+I did not open the cell window" has_window '^walker\.v56 - loop 0, cell 0 - '
cell=$(window_named '^walker\.v56 - loop 0, cell 0 - ')
echo "cell window $cell: $(title_of "$cell")"

xdotool windowfocus "$cell"
wait_for 5 "the cell window did not take the focus" has_focus "$cell"
# At 3000 % the 24-pixel-wide cell is wider than the window: scroll bars, the cell no longer
# centred, so only a zoom around the pointer keeps its pixel there.
for _ in $(seq 1 40); do
  title_has "$cell" " - 3000%" && break
  xdotool key plus
  sleep 0.1
done
wait_for 5 "+ did not zoom the cell to 3000%" title_has "$cell" " - 3000%"
sleep 0.5
import -window "$cell" "$work/before.png"

# A point near the middle of the canvas whose pixel and neighbours are not all one colour.
point=$("$python" - "$work/before.png" 30 <<'PY'
import sys
from PIL import Image
image = Image.open(sys.argv[1]).convert("RGB")
zoom = int(sys.argv[2])
w, h = image.size
best = None
for y in range(40, 230, 3):
    for x in range(40, w - 60, 3):
        colours = {image.getpixel((x + dx * zoom, y + dy * zoom))
                   for dx in (-1, 0, 1) for dy in (-1, 0, 1)}
        if len(colours) >= 3:
            d = abs(x - w // 2) + abs(y - 130)
            if best is None or d < best[0]:
                best = (d, x, y)
print("" if best is None else f"{best[1]} {best[2]}")
PY
)
[ -n "$point" ] || { echo "FAIL: no textured point in the zoomed cell"; exit 1; }
read -r px py <<<"$point"
echo "pointer at $px,$py"
xdotool mousemove --window "$cell" "$px" "$py"
sleep 0.3
import -window "$cell" "$work/before.png"
xdotool keydown ctrl click 4 keyup ctrl
wait_for 5 "Ctrl with the wheel did not zoom to 3100%" title_has "$cell" " - 3100%"
sleep 0.5
import -window "$cell" "$work/after.png"

"$python" - "$work/before.png" "$work/after.png" "$px" "$py" <<'PY'
import sys
from PIL import Image
before = Image.open(sys.argv[1]).convert("RGB")
after = Image.open(sys.argv[2]).convert("RGB")
x, y = int(sys.argv[3]), int(sys.argv[4])
wrong = []
for dx in (-1, 0, 1):
    for dy in (-1, 0, 1):
        a = before.getpixel((x + dx * 30, y + dy * 30))
        b = after.getpixel((x + dx * 31, y + dy * 31))
        if a != b:
            wrong.append((dx, dy, a, b))
if wrong:
    print("FAIL: the pixel under the pointer moved:", wrong)
    sys.exit(1)
print("the same cell pixel and its neighbours stayed under the pointer")
PY
[ -n "${E2E_KEEP:-}" ] && cp "$work/before.png" "$work/after.png" "$E2E_KEEP/"
echo "PASS"
