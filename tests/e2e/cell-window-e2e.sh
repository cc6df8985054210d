#!/usr/bin/env bash
# End to end under a real X server: start pixmoor on a view, open the cell window with Ctrl+I,
# zoom in with + past the window's size, then turn the mouse wheel with Ctrl held over a pixel
# and check by screenshots that the same cell pixel stayed under the pointer: the pointer's
# pixel and its neighbours one pixel away (zoom screen pixels away) show the same colours
# before and after, and the title names the new zoom. Then the flows around it: a failed load
# with the cell window open, the empty loop of walker.v56, and the window narrowed to 500 pixels
# while the pointer moves over a zoomed cell (E2E_KEEP=FOLDER keeps their screenshots).
# The test starts its own Xvfb on the first free display of :85 to :87 and runs pixmoor there
# on X. Every wait has a limit and says what did not happen.
# Usage: cell-window-e2e.sh PIXMOOR VIEW_FILE
set -euo pipefail

# Debian's Python, which has python3-pil.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
source "$(dirname "$0")/x-server.sh"
require_tools Xvfb xdotool import "$python"
if ! "$python" -c 'import PIL' 2>/dev/null; then
  echo "SKIP: python3-pil is missing (scripts/deps installs it)"
  exit 77
fi

pixmoor=$1 view=$2
begin_e2e

start_x_server 85 86 87

cp "$view" "$work/walker.v56"
window_named() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
has_window() { [ -n "$(window_named "$1")" ]; }
title_of() { xdotool getwindowname "$1" 2>/dev/null; }
title_has() { [[ "$(title_of "$1")" == *"$2"* ]]; }
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }

# Starts pixmoor on $1 and opens the cell window: $main, $cell.
start_with_cell_window() {
  "$pixmoor" "$1" &
  pid=$!
  wait_for 20 "the Pixmoor window did not appear" has_window '^Pixmoor'
  main=$(window_named '^Pixmoor')
  xdotool windowfocus "$main"
  wait_for 5 "the Pixmoor window did not take the focus" has_focus "$main"
  # Keys go through XTEST to the focused window: keys sent to a window directly leave Qt's
  # modifier state behind (a Ctrl sent so stays held for the keys after it).
  xdotool key ctrl+i
  wait_for 10 "Ctrl+I did not open the cell window" has_window "^$2"
  cell=$(window_named "^$2")
  sleep 0.5
}
stop_pixmoor() {
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=""
}

start_with_cell_window "$work/walker.v56" 'walker\.v56 - loop 0, cell 0 - '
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
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=""

samples=$(dirname "$view")
boxes() { xdotool search --onlyvisible --name '^pixmoor$' 2>/dev/null | wc -l; }
has_box() { [ "$(boxes)" -ge 1 ]; }
has_no_box() { [ "$(boxes)" = 0 ]; }
shot() {
  import -window "$1" "$work/$2.png"
  [ -n "${E2E_KEEP:-}" ] && cp "$work/$2.png" "$E2E_KEEP/" || true
}

# A failed load with the cell window open: the cell window shows what the main window holds
# (nothing of the garbage file), its title names that file, and no thumbnail is left to click.
cp "$samples/tiles.p56" "$work/tiles.p56"
head -c 300 /dev/zero | tr '\0' '\356' >"$work/garbage.v56"
start_with_cell_window "$work/tiles.p56" 'tiles\.p56 - cell 0 - '
xdotool windowfocus "$main"
wait_for 5 "the Pixmoor window did not take the focus" has_focus "$main"
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove $((X + 424 + 37)) $((Y + 20)) click 1 # "Load View"
wait_for 10 "the Open dialog did not appear" has_window '^Open'
dialog=$(window_named '^Open')
xdotool windowfocus "$dialog"
sleep 0.5
xdotool key ctrl+a
xdotool type --delay 10 "$work/garbage.v56"
xdotool key Return
wait_for 10 "no error box for the garbage file" has_box
box=$(window_named '^pixmoor$')
xdotool windowfocus "$box"
sleep 0.3
xdotool key Return
wait_for 5 "the error box did not close" has_no_box
wait_for 5 "the cell window's title is \"$(title_of "$cell")\"" title_has "$cell" "garbage.v56 - no cell"
sleep 0.5
shot "$cell" failed-load-cell-window
shot root failed-load-screen
eval "$(xdotool getwindowgeometry --shell "$cell")"
xdotool mousemove $((X + 40)) $((Y + HEIGHT - 70)) click 1 # where the first thumbnail stood
sleep 1
[ "$(boxes)" = 0 ] || e2e_fail "a click on the filmstrip gave an error box"
stop_pixmoor

# The empty loop of walker.v56 (Down twice in the cell window): the filmstrip empties too.
start_with_cell_window "$view" 'walker\.v56 - loop 0, cell 0 - '
xdotool windowfocus "$cell"
wait_for 5 "the cell window did not take the focus" has_focus "$cell"
xdotool key Down
sleep 0.3
xdotool key Down
wait_for 5 "Down twice did not reach the empty loop" title_has "$cell" "walker.v56 - loop 2, no cell"
sleep 0.5
shot "$cell" empty-loop-cell-window
"$python" - "$work/empty-loop-cell-window.png" <<'PY'
import sys
from PIL import Image
image = Image.open(sys.argv[1]).convert("RGB")
w, h = image.size
# The filmstrip's band above the status line: one colour where no thumbnail or number is drawn.
band = {image.getpixel((x, y)) for x in range(10, w - 10, 2) for y in range(h - 100, h - 40, 2)}
if len(band) > 4:
    print(f"FAIL: the filmstrip of the empty loop shows {len(band)} colours")
    sys.exit(1)
PY
stop_pixmoor

# Narrowed to 500 pixels and zoomed in, the pointer over the cell leaves the window 500 wide.
start_with_cell_window "$view" 'walker\.v56 - loop 0, cell 0 - '
xdotool windowsize "$cell" 500 500
width_is() { eval "$(xdotool getwindowgeometry --shell "$cell")"; [ "$WIDTH" = "$1" ]; }
wait_for 5 "the cell window did not become 500 wide" width_is 500
xdotool windowfocus "$cell"
wait_for 5 "the cell window did not take the focus" has_focus "$cell"
xdotool key plus plus plus
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$cell")"
for dx in 0 10 20 30; do
  xdotool mousemove $((X + WIDTH / 2 + dx)) $((Y + HEIGHT / 3))
  sleep 0.3
done
sleep 0.5
shot "$cell" narrow-cell-window
eval "$(xdotool getwindowgeometry --shell "$cell")"
[ "$WIDTH" = 500 ] || e2e_fail "hovering the cell made the window $WIDTH pixels wide"
stop_pixmoor
echo "PASS"
