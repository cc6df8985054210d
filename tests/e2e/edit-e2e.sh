#!/usr/bin/env bash
# End to end under a real X server: a cell edited in the desktop's own image editor. A stand-in
# editor (a Python script with Pillow that changes one pixel to another palette colour, moves the
# grAb offset and saves in place) is the default application for PNG images of the test's own
# desktop settings (HOME, XDG_CONFIG_HOME and XDG_DATA_HOME in the test's folder, the desktop's
# opener xdg-open). The flow, one step after another: pixmoor on a view, the cell window (Ctrl+I),
# "Edit in Image Editor" (E): the editor runs, the cell window's title is marked with "*"; "Save
# As..." (Ctrl+Shift+S) writes a file whose cell is the edit and whose other bytes are the
# original's; Ctrl+Z undoes the replacement; closing the main window with that change held asks
# first, Discard ends pixmoor and its temporary files are gone. Then the stand-in saves a
# truncated file: one box, the cell and the title as they were, and a close that asks nothing.
# The test starts its own Xvfb on the first free display of :90 to :94 (or of
# E2E_DISPLAYS="N ..."). Every wait has a limit and says what did not happen. E2E_KEEP=FOLDER
# keeps the screenshots and pixmoor's messages there.
# Usage: edit-e2e.sh PIXMOOR PIXMOOR_EXPORT VIEW_FILE
set -euo pipefail

# Debian's Python, which has python3-pil.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
source "$(dirname "$0")/x-server.sh"
require_tools Xvfb xdotool import xdg-open xdg-mime "$python"
if ! "$python" -c 'import PIL' 2>/dev/null; then
  echo "SKIP: python3-pil is missing (scripts/deps installs it)"
  exit 77
fi

pixmoor=$1 exporter=$2 view=$3
begin_e2e
# With E2E_KEEP, what pixmoor printed is kept too, whatever the end.
keep_log() {
  if [ -n "${E2E_KEEP:-}" ] && [ -f "$work/pixmoor.log" ]; then cp "$work/pixmoor.log" "$E2E_KEEP/"; fi
}
trap 'keep_log; e2e_cleanup' EXIT

start_x_server 90 91 92 93 94

# The test's own desktop: its settings, its data and its temporary files in its folder, and no
# desktop environment that would open files its own way.
mkdir -p "$work/home" "$work/config" "$work/data/applications" "$work/cache" "$work/tmp"
mkdir -m 0700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime" TMPDIR="$work/tmp"
unset XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION
unset GNOME_DESKTOP_SESSION_ID MATE_DESKTOP_SESSION_ID BROWSER
# Under the address sanitizer: opening a file through the desktop asks D-Bus first, and libdbus
# keeps a buffer past the end of the process, which the leak check would report at exit; leaks
# of any other library, and of our own code, are still reported.
printf 'leak:libdbus-1.so\n' >"$work/leaks.supp"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$work/leaks.supp"

# The stand-in editor: changes the pixel in the middle of the cell to the palette colour farthest
# from its own, moves the grAb point 3 right and 2 down (so the x shift goes down by 3 and the y
# shift by 2), saves in place as an indexed PNG with the same palette, then leaves what it did in
# the marker (written aside and renamed, so that it is whole once it is there).
cat >"$work/stand-in-editor.py" <<'PY'
import json
import os
import shutil
import struct
import sys

from PIL import Image, PngImagePlugin

marker, path = sys.argv[1], sys.argv[2]
folder = os.path.dirname(marker)
data = open(path, "rb").read()


def leave_marker(report):
    with open(marker + ".part", "w") as out:
        json.dump(report, out)
    os.rename(marker + ".part", marker)


mode = os.path.join(folder, "editor-mode")
if os.path.exists(mode) and open(mode).read().strip() == "truncate":
    with open(path, "r+b") as out:
        out.truncate(len(data) // 2)
    leave_marker({"path": path, "truncated to": len(data) // 2})
    sys.exit(0)
grab = None
pos = 8
while pos + 8 <= len(data):
    length, kind = struct.unpack(">I4s", data[pos : pos + 8])
    if kind == b"grAb":
        grab = list(struct.unpack(">ii", data[pos + 8 : pos + 16]))
    pos += 12 + length
image = Image.open(path)
image.load()
if image.mode != "P" or grab is None:
    sys.exit(f"stand-in editor: {path} is not an indexed PNG with a grAb chunk")
palette = image.getpalette()
colours = [tuple(palette[i * 3 : i * 3 + 3]) for i in range(len(palette) // 3)]
x, y = image.width // 2, image.height // 2
old = image.getpixel((x, y))


def distance(i):
    return sum((a - b) ** 2 for a, b in zip(colours[i], colours[old]))


new = max(range(len(colours)), key=distance)
image.putpixel((x, y), new)
moved = [grab[0] + 3, grab[1] + 2]
info = PngImagePlugin.PngInfo()
info.add(b"grAb", struct.pack(">ii", *moved))
extra = {}
if "transparency" in image.info:
    extra["transparency"] = image.info["transparency"]
image.save(path, pnginfo=info, **extra)
shutil.copyfile(path, os.path.join(folder, "edited.png"))
leave_marker({"path": path, "x": x, "y": y, "old": old, "new": new, "grab": grab, "moved": moved})
PY
marker="$work/editor-ran.json"
cat >"$XDG_DATA_HOME/applications/pixmoor-stand-in-editor.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Stand-in Image Editor
Exec=$python $work/stand-in-editor.py $marker %f
MimeType=image/png;
NoDisplay=true
EOF
printf '[Default Applications]\nimage/png=pixmoor-stand-in-editor.desktop\n' \
  >"$XDG_CONFIG_HOME/mimeapps.list"
default=$(xdg-mime query default image/png)
[ "$default" = pixmoor-stand-in-editor.desktop ] ||
  e2e_fail "the stand-in is not the default application for PNG images (xdg-mime says \"$default\")"

cp "$view" "$work/original.v56"
cp "$view" "$work/edited.v56"
window_named() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
has_window() { [ -n "$(window_named "$1")" ]; }
title_of() { xdotool getwindowname "$1" 2>/dev/null; }
title_has() { [[ "$(title_of "$1")" == *"$2"* ]]; }
title_lacks() { [[ "$(title_of "$1")" != *"$2"* ]]; }
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
running() { kill -0 "$1" 2>/dev/null; }
# The error boxes and questions are titled after the program file: "pixmoor".
boxes() { xdotool search --onlyvisible --name '^pixmoor$' 2>/dev/null | wc -l; }
has_box() { [ "$(boxes)" -ge 1 ]; }
focus() {
  xdotool windowfocus "$1"
  wait_for 5 "the window \"$(title_of "$1")\" did not take the focus" has_focus "$1"
  sleep 0.3
}
shot() {
  import -window "$1" "$work/$2.png"
  if [ -n "${E2E_KEEP:-}" ]; then cp "$work/$2.png" "$E2E_KEEP/"; fi
}
# Asks window $1 to close as a window manager does (WM_DELETE_WINDOW): xdotool only destroys
# windows or kills their clients.
close_window() {
  "$python" - "$1" <<'PY'
import ctypes
import sys

x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                           ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]


display = x11.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")
event = ClientMessage()
event.type = 33  # ClientMessage
event.window = int(sys.argv[1])
event.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.format = 32
event.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
event.data[1] = 0  # CurrentTime
if not x11.XSendEvent(display, event.window, 0, 0, ctypes.byref(event)):
    sys.exit("the message did not go")
x11.XFlush(display)
x11.XCloseDisplay(display)
PY
}

# pixmoor on the view, and its cell window: $main, $cell.
start_pixmoor() {
  "$pixmoor" "$work/edited.v56" 2>>"$work/pixmoor.log" &
  pid=$!
  wait_for 20 "the Pixmoor window did not appear" has_window '^Pixmoor'
  main=$(window_named '^Pixmoor')
  focus "$main"
  xdotool key ctrl+i
  wait_for 10 "Ctrl+I did not open the cell window" has_window '^edited\.v56 - loop 0, cell 0 - '
  cell=$(window_named '^edited\.v56 - loop 0, cell 0 - ')
  sleep 0.5
  echo "cell window: $(title_of "$cell")"
}
# Whether the top halves (the canvas) of two screenshots of the cell window are the same.
same_canvas() {
  "$python" - "$1" "$2" <<'PY'
import sys
from PIL import Image, ImageChops
before = Image.open(sys.argv[1]).convert("RGB")
after = Image.open(sys.argv[2]).convert("RGB")
box = (0, 0, before.width, before.height // 2)
sys.exit(0 if ImageChops.difference(before.crop(box), after.crop(box)).getbbox() is None else 1)
PY
}

start_pixmoor
title_lacks "$cell" "*" || e2e_fail "the title is marked before any edit: $(title_of "$cell")"
shot "$cell" edit-before

# Edit in Image Editor: the stand-in runs, the cell comes back, the title is marked.
focus "$cell"
xdotool key e
wait_for 20 "the stand-in editor did not run" test -s "$marker"
echo "the stand-in editor: $(cat "$marker")"
wait_for 10 "the cell window's title was not marked after the editor saved ($(title_of "$cell"))" \
  title_has "$cell" "*"
sleep 0.5
echo "cell window: $(title_of "$cell")"
[ "$(boxes)" = 0 ] || e2e_fail "a box came up after the editor saved"
shot root edit-screen
shot "$cell" edit-after
zoom=$(title_of "$cell" | sed -n 's/.* - \([0-9]*\)%$/\1/p')
"$python" - "$work/edit-before.png" "$work/edit-after.png" "$zoom" <<'PY'
import sys
from PIL import Image, ImageChops
before = Image.open(sys.argv[1]).convert("RGB")
after = Image.open(sys.argv[2]).convert("RGB")
if before.size != after.size:
    sys.exit(f"FAIL: the cell window changed size ({before.size} to {after.size})")
# The canvas, above the filmstrip: one cell pixel changed, a square of the zoom's size.
half = (0, 0, before.width, before.height // 2)
box = ImageChops.difference(before.crop(half), after.crop(half)).getbbox()
if box is None:
    sys.exit("FAIL: the cell window's canvas shows the same after the edit")
zoom = int(sys.argv[3]) // 100
if (box[2] - box[0], box[3] - box[1]) != (zoom, zoom):
    sys.exit(f"FAIL: the canvas changed within {box}, not one pixel of {zoom} x {zoom}")
print(f"the canvas changed in one cell pixel, at {box}: {after.getpixel(box[:2])}")
PY

# Save As: the dialog takes a name typed into it.
focus "$cell"
xdotool key ctrl+shift+s
wait_for 10 "Ctrl+Shift+S showed no save dialog" has_window '^Save'
dialog=$(window_named '^Save')
echo "save dialog: $(title_of "$dialog")"
focus "$dialog"
sleep 0.2
xdotool key ctrl+a
xdotool type --delay 10 "$work/saved.v56"
xdotool key Return
wait_for 10 "Save As did not write saved.v56" test -s "$work/saved.v56"
wait_for 10 "the title stayed marked after Save As ($(title_of "$cell"))" title_lacks "$cell" "*"
echo "cell window after Save As: $(title_of "$cell")"
shot root save-screen
cmp -s "$view" "$work/edited.v56" || e2e_fail "Save As changed the file that was open"

# The saved file: the cell is the stand-in's edit (its pixels, its shifts), every other byte is
# the original's.
"$exporter" --info "$work/original.v56" >"$work/original.json"
"$exporter" --info "$work/saved.v56" >"$work/saved.json"
"$exporter" -o "$work/saved-cell.png" "$work/saved.v56"
"$python" - "$work" <<'PY'
import json
import struct
import sys

from PIL import Image

work = sys.argv[1]
edit = json.load(open(f"{work}/editor-ran.json"))
original = open(f"{work}/original.v56", "rb").read()
saved = open(f"{work}/saved.v56", "rb").read()


def first_cell(info):
    return info["loopList"][0]["cellList"][0]


before = first_cell(json.load(open(f"{work}/original.json")))
after = first_cell(json.load(open(f"{work}/saved.json")))
wrong = []
if (after["xShift"], after["yShift"]) != (before["xShift"] - 3, before["yShift"] - 2):
    wrong.append(f"shifts {before['xShift']},{before['yShift']} became "
                 f"{after['xShift']},{after['yShift']}, not 3 and 2 less")
edited = Image.open(f"{work}/edited.png")
back = Image.open(f"{work}/saved-cell.png")
if back.size != edited.size or list(back.getdata()) != list(edited.getdata()):
    wrong.append("the saved cell's pixels are not the edited image's")

# Where the first cell's record and its pixels lie: the loop table, the first loop's cell table.
loops = struct.unpack_from("<H", original, 0)[0] + 2
cell_size = original[13]
table = struct.unpack_from("<I", original, loops + 12)[0]
data = struct.unpack_from("<I", original, table + 24)[0]
pixels = before["width"] * before["height"]
if len(saved) != len(original):
    wrong.append(f"the file's size went from {len(original)} to {len(saved)}")


def inside(at):
    return table <= at < table + cell_size or data <= at < data + pixels


changed = [at for at in range(min(len(saved), len(original))) if saved[at] != original[at]]
outside = [at for at in changed if not inside(at)]
if outside:
    wrong.append(f"bytes outside the cell's record and pixels changed: {outside[:10]}")
pixel = data + edit["y"] * before["width"] + edit["x"]
if saved[pixel] != edit["new"]:
    wrong.append(f"the edited pixel holds {saved[pixel]}, not {edit['new']}")
if wrong:
    print("FAIL:", "; ".join(wrong))
    sys.exit(1)
print(f"the saved file differs from the original in {len(changed)} bytes, all within the cell's "
      f"record ({table}, {cell_size} bytes) and pixels ({data}, {pixels} bytes)")
PY

# The classic window shows the edited cell too: with the cell window moved off it, its image
# (at 248, 48 of its client area, at natural size) is the saved cell's pixels.
xdotool windowmove "$cell" 0 720
sleep 0.5
shot root classic-screen
eval "$(xdotool getwindowgeometry --shell "$main")"
"$python" - "$work/classic-screen.png" "$work/saved-cell.png" "$X" "$Y" <<'PY'
import sys
from PIL import Image, ImageChops
screen = Image.open(sys.argv[1]).convert("RGB")
cell = Image.open(sys.argv[2]).convert("RGB")
x, y = int(sys.argv[3]) + 248, int(sys.argv[4]) + 48
shown = screen.crop((x, y, x + cell.width, y + cell.height))
if ImageChops.difference(shown, cell).getbbox() is not None:
    sys.exit("FAIL: the classic window does not show the edited cell")
PY

# Undo: the replacement goes, the cell shows as before, and the title is marked again, since
# the held resource is no longer what was saved.
focus "$cell"
xdotool key ctrl+z
wait_for 10 "Ctrl+Z did not mark the title again ($(title_of "$cell"))" title_has "$cell" "*"
sleep 0.5
echo "cell window after Ctrl+Z: $(title_of "$cell")"
shot "$cell" undo-after
same_canvas "$work/edit-before.png" "$work/undo-after.png" ||
  e2e_fail "after Ctrl+Z the cell does not show as it did before the edit"

# Closing the main window with the change held asks first; Discard ends pixmoor and writes
# nothing.
saved_sum=$(md5sum <"$work/saved.v56")
close_window "$main"
wait_for 10 "closing the main window with a change held asked nothing" has_box
box=$(window_named '^pixmoor$')
sleep 0.5
shot root question-screen
focus "$box"
# Save, Discard, Cancel, the focus on Cancel (the default); Discard has no key of its own.
xdotool key shift+Tab
sleep 0.2
xdotool key space
wait_for 10 "pixmoor did not end after Discard" eval '! running "$pid"'
status=0
wait "$pid" || status=$?
pid=""
[ "$status" = 0 ] || e2e_fail "pixmoor ended with status $status after Discard"
[ "$(md5sum <"$work/saved.v56")" = "$saved_sum" ] || e2e_fail "Discard wrote saved.v56"
cmp -s "$view" "$work/edited.v56" || e2e_fail "Discard wrote the file that was open"
leftovers=$(find "$work/tmp" -mindepth 1 -maxdepth 1 | head -n 5)
[ -z "$leftovers" ] || e2e_fail "temporary files stayed after pixmoor ended: $leftovers"

# An editor that saves a truncated file: one box, and the cell and the title stay as they were;
# closing with nothing changed then asks nothing.
echo truncate >"$work/editor-mode"
rm -f "$marker"
start_pixmoor
shot "$cell" truncated-before
focus "$cell"
xdotool key e
wait_for 20 "the stand-in editor did not run again" test -s "$marker"
echo "the stand-in editor: $(cat "$marker")"
wait_for 10 "no box for the truncated file" has_box
sleep 1
[ "$(boxes)" = 1 ] || e2e_fail "$(boxes) boxes for one truncated save"
shot root truncated-screen
focus "$(window_named '^pixmoor$')"
xdotool key Return
wait_for 5 "the box for the truncated file did not close" eval '! has_box'
sleep 0.3
title_lacks "$cell" "*" || e2e_fail "the truncated file marked the title: $(title_of "$cell")"
shot "$cell" truncated-after
same_canvas "$work/truncated-before.png" "$work/truncated-after.png" ||
  e2e_fail "the truncated file changed the cell shown"
close_window "$main"
wait_for 10 "pixmoor with nothing changed did not end when its window was closed" \
  eval '! running "$pid"'
status=0
wait "$pid" || status=$?
pid=""
[ "$status" = 0 ] || e2e_fail "pixmoor ended with status $status"
cmp -s "$view" "$work/edited.v56" || e2e_fail "the truncated edit wrote the file that was open"
echo "PASS"
