#!/usr/bin/env bash
# The window's flows as a person takes them, one after another on a real X server: open, export
# and export again, hold a scroll bar's arrow over a broken file, fail and click on, walk a
# folder, load a palette over a shown cell, copy a cell larger than the image area, and hand the
# command line names that look like Qt's options. Keys, clicks and typing go through xdotool,
# the clipboard through xclip, and what the window shows is compared with what pixmoor-export
# writes. Every wait has a limit and says what did not happen.
# The test starts its own Xvfb on the first free display of :81 to :89 (or of
# E2E_DISPLAYS="N ..."), whatever DISPLAY and QT_QPA_PLATFORM the caller has. With
# E2E_KEEP=FOLDER the screen of each failed flow is kept there; with E2E_SHOTS=FOLDER the screens
# the export flows pass through are kept there too; E2E_FLOWS="NAME ..." runs only those flows.
# Usage: flows-e2e.sh PIXMOOR PIXMOOR_EXPORT SAMPLES_DIR
set -uo pipefail

source "$(dirname "$0")/x-server.sh"
require_tools Xvfb xdotool xclip import compare identify

pixmoor=$1 exporter=$2 samples=$(realpath "$3")
begin_e2e

flow_failed=""
# Records a failure of the running flow with what went wrong; keeps the screen with E2E_KEEP.
fail() {
  echo "  FAIL: $*"
  flow_failed=yes
  if [ -n "${E2E_KEEP:-}" ]; then
    import -window root "$E2E_KEEP/pixmoor-flow-$flow-failed.png" 2>/dev/null || true
    cp "$work/pixmoor.log" "$E2E_KEEP/pixmoor-flow-$flow-failed.log" 2>/dev/null || true
    cp "$work/xvfb.log" "$E2E_KEEP/xvfb-flow-$flow-failed.log" 2>/dev/null || true
    xdpyinfo >"$E2E_KEEP/xdpyinfo-$flow.txt" 2>&1 || true
  fi
  return 1
}

e2e_fail() { fail "$1"; }

start_x_server 81 82 83 84 85 86 87 88 89

# The visible windows whose name is exactly $1 (xdotool's own search ignores case).
windows_named() {
  local w
  for w in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ] && echo "$w"
  done
}
count_named() { windows_named "$1" | wc -l; }
has_window() { [ -n "$(windows_named "$1")" ]; }
has_no_window() { [ -z "$(windows_named "$1")" ]; }
caption_is() { [ "$(xdotool getwindowname "$win" 2>/dev/null)" = "$1" ]; }
# The error boxes and questions are titled after the program file: "pixmoor".
boxes() { count_named pixmoor; }
has_boxes() { [ "$(boxes)" -ge "${1:-1}" ]; }

# Starts pixmoor with the arguments given and waits for its window: $win, and $X, $Y of its
# client area. Xvfb now and then refuses a connection just after a client has gone ("could not
# connect to display", before any of pixmoor's own code runs): such a start is tried again, up
# to three times.
start() {
  local attempt
  for attempt in 1 2 3; do
    : >"$work/start.log"
    "$pixmoor" "$@" 2>"$work/start.log" &
    pid=$!
    wait_for_window "$@" && break
    grep -q "could not connect to display" "$work/start.log" || break
    echo "  (Xvfb refused pixmoor's connection; starting it again)"
    sleep 1
  done
  cat "$work/start.log" >>"$work/pixmoor.log"
  [ -n "$win" ] || { fail "pixmoor $* showed no window: $(grep -v XDG_RUNTIME "$work/start.log")"; return 1; }
  eval "$(xdotool getwindowgeometry --shell "$win")"
  sleep 0.5
}

# Waits up to 20 s for the window of $pid; false when it ends first or none appears.
wait_for_window() {
  local deadline=$((SECONDS + 20))
  win=""
  while [ -z "$win" ]; do
    win=$(xdotool search --onlyvisible --name '^Pixmoor' 2>/dev/null | while read -r w; do
      case $(xdotool getwindowname "$w") in Pixmoor*) echo "$w" ;; esac
    done | head -n 1)
    [ -n "$win" ] && return 0
    kill -0 "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null; return 1; }
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

stop() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  pid=""
}

# Gives window $1 the keyboard focus; a window just mapped may not take it at once.
try_focus() {
  xdotool windowfocus "$1" 2>/dev/null
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]
}
focus() { wait_for 5 "the window \"$(xdotool getwindowname "$1")\" did not take the focus" try_focus "$1"; }

# Presses Return on the first box; waits for the boxes to go.
dismiss_box() {
  local box
  box=$(windows_named pixmoor | head -n 1)
  [ -n "$box" ] || return 0
  focus "$box" || return 1
  sleep 0.3
  xdotool key Return
  wait_for 5 "the box did not close" has_no_window pixmoor
}

# Clicks a point of the window's client area.
click_at() { xdotool mousemove $((X + $1)) $((Y + $2)) click "${3:-1}"; }
key() {
  focus "$win" || return 1
  sleep 0.2
  xdotool key "$@"
}

# The number of pixels that differ between the window's Image1 (at 248, 48) and image $1.
differing_from() {
  local size
  size=$(identify -format '%wx%h' "$1")
  import -window root "$work/screen.png"
  convert "$work/screen.png" -crop "${size}+$((X + 248))+$((Y + 48))" +repage "$work/shown.png"
  compare -metric AE "$work/shown.png" "$1" null: 2>&1 || true
}

# Runs the context menu's export command that stands $1 entries before the menu's last one, "Open
# Cell Window" (1: "Export Sheet...", 2: "Export Loop as GIF...", 3: "Export Cell...") and
# accepts the name its dialog suggests, titled $2.
export_by_menu() {
  local from_end=$1 title=$2
  click_at 252 52 3
  sleep 0.5
  local i
  for ((i = 0; i <= from_end; i++)); do xdotool key Up; done
  xdotool key Return
  wait_for 10 "the \"$title\" dialog did not appear" has_window "$title" || return 1
  local dialog
  dialog=$(windows_named "$title" | head -n 1)
  focus "$dialog" || return 1
  sleep 0.5
  xdotool key Return
  wait_for 10 "the \"$title\" dialog did not close" has_no_window "$title"
}

is_format() { file -b "$1" | grep -q "$2"; }

# Keeps the screen as $E2E_SHOTS/pixmoor-$1.png when E2E_SHOTS is set.
shot() {
  [ -n "${E2E_SHOTS:-}" ] || return 0
  sleep 0.3
  import -window root "$E2E_SHOTS/pixmoor-$1.png" 2>/dev/null || true
}

# Focuses the dialog titled $1, waiting for it first.
focus_dialog() {
  wait_for 10 "the \"$1\" dialog did not appear" has_window "$1" || return 1
  focus "$(windows_named "$1" | head -n 1)" || return 1
  sleep 0.5
}

# Types $1 into the focused file dialog's name and presses Return.
type_name() {
  xdotool key ctrl+a
  xdotool type --delay 10 "$1"
  xdotool key Return
}

# --- the flows ---

# Export after export: each dialog suggests its own name beside the file, writes its own format,
# and asks before replacing (No leaves the file as it was).
flow_export_again() {
  mkdir "$work/export"
  cp "$samples/walker.v56" "$work/export/walker.v56"
  start "$work/export/walker.v56" || return
  export_by_menu 3 "Export Cell" || return
  export_by_menu 2 "Export Loop as GIF" || return
  export_by_menu 1 "Export Sheet" || return
  local f
  for f in walker-loop0-cell0.png walker-loop0.gif walker-sheet.png walker-sheet.json; do
    wait_for 10 "$f was not written" test -s "$work/export/$f"
  done
  is_format "$work/export/walker-loop0-cell0.png" "PNG image" || fail "the cell is not a PNG"
  is_format "$work/export/walker-loop0.gif" "GIF image" || fail "the loop is not a GIF"
  "$exporter" --loop 0 --delay 100 -o "$work/expected.gif" "$work/export/walker.v56"
  cmp -s "$work/expected.gif" "$work/export/walker-loop0.gif" ||
    fail "the window's GIF differs from pixmoor-export's"
  local before
  before=$(md5sum <"$work/export/walker-loop0.gif")
  # Again: the file exists, a question comes; No (its default) keeps the GIF.
  click_at 252 52 3
  sleep 0.5
  xdotool key Up Up Up Return # past "Open Cell Window" and "Export Sheet..."
  wait_for 10 "the export dialog did not appear again" has_window "Export Loop as GIF" || return
  focus "$(windows_named "Export Loop as GIF" | head -n 1)" || return
  sleep 0.5
  xdotool key Return
  wait_for 10 "no question before replacing walker-loop0.gif" has_boxes || return
  dismiss_box
  [ "$(md5sum <"$work/export/walker-loop0.gif")" = "$before" ] || fail "No replaced the GIF"
  stop
}

# A scroll bar's arrow held over loop records outside the data: one box, however long.
flow_arrow_held() {
  # One loop of one 7 x 3 cell, then the header says 20 loops of 200 bytes each.
  printf '\x10\x00\x14\x00\x00\x00\x00\x00\x00\x00\x00\x00\xc8\x1c\x07\x00\x03\x00' >"$work/loops.v56"
  printf '\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x22\x00\x00\x00' >>"$work/loops.v56"
  printf '\x07\x00\x03\x00\xfe\xff\x05\x00\x09\x00' >>"$work/loops.v56"
  head -c 18 /dev/zero >>"$work/loops.v56"
  start "$work/loops.v56" || return
  [ "$(boxes)" = 0 ] || { fail "the file's first loop gave an error"; dismiss_box; }
  # The loop bar: 25 x 13 at (112, 16) in "Picture Info" at (8, 248); its right arrow.
  xdotool mousemove $((X + 8 + 112 + 21)) $((Y + 248 + 16 + 6)) mousedown 1
  wait_for 5 "no error box for the loop outside the data" has_boxes
  sleep 2 # four times the delay after which a held arrow repeats
  local count
  count=$(boxes)
  [ "$count" = 1 ] || fail "$count error boxes for one press of the arrow"
  dismiss_box
  xdotool mouseup 1
  sleep 1
  [ "$(boxes)" = 0 ] || fail "more boxes after the first was dismissed"
  kill -0 "$pid" 2>/dev/null || fail "pixmoor ended"
  stop
}

# Two failing files: one box that lists both; the caption names the file whose data is held.
flow_two_failures() {
  head -c 6 "$samples/walker.v56" >"$work/truncated.v56"
  cp "$samples/walker.v56" "$work/garbage.v56"
  printf '\x00\x70\xba' | dd of="$work/garbage.v56" bs=1 seek=0 conv=notrunc 2>/dev/null
  start "$work/truncated.v56" "$work/garbage.v56" || return
  wait_for 10 "no error box" has_boxes || return
  [ "$(boxes)" = 1 ] || fail "$(boxes) boxes for two failing files"
  dismiss_box
  caption_is "Pixmoor: garbage.v56" || fail "the caption is $(xdotool getwindowname "$win")"
  stop
}

# Walking a folder from the file opened: "Next >>>" shows the one after it and goes on round from
# the folder's first to the file before the one opened, so every file is reached; Page Up goes
# back.
flow_walk() {
  mkdir "$work/walk"
  local f
  for f in balls.v56 flag.v56 gems.v56 walker.v56; do cp "$samples/$f" "$work/walk/$f"; done
  start "$work/walk/gems.v56" || return
  caption_is "Pixmoor: gems.v56" || fail "the caption is $(xdotool getwindowname "$win")"
  click_at $((648 + 28)) 20 # "Next >>>"
  wait_for 5 "\"Next >>>\" did not show walker.v56" caption_is "Pixmoor: walker.v56"
  click_at $((648 + 28)) 20
  wait_for 5 "\"Next >>>\" did not go round to balls.v56" caption_is "Pixmoor: balls.v56"
  key Next
  wait_for 5 "Page Down did not show flag.v56" caption_is "Pixmoor: flag.v56"
  key Prior
  wait_for 5 "Page Up did not go back to balls.v56" caption_is "Pixmoor: balls.v56"
  key Prior
  wait_for 5 "Page Up did not go back to walker.v56" caption_is "Pixmoor: walker.v56"
  stop
}

# "Load Palette" over a shown cell: the cell shows in the new colours at once.
flow_palette() {
  start "$samples/sample.pal" "$samples/balls-bare.v56" || return
  "$exporter" --palette "$samples/sample.pal" -o "$work/sample.bmp" "$samples/balls-bare.v56"
  "$exporter" --palette "$samples/sample.pal" --palette "$samples/warm.pal" \
    -o "$work/warm.bmp" "$samples/balls-bare.v56"
  local d
  d=$(differing_from "$work/sample.bmp")
  [ "$d" = 0 ] || fail "the ball before the palette: $d pixels differ"
  click_at $((248 + 37)) 20 # "Load Palette"
  wait_for 10 "the Open dialog did not appear" has_window Open || return
  focus "$(windows_named Open | head -n 1)" || return
  sleep 0.5
  xdotool key ctrl+a
  xdotool type --delay 10 "$samples/warm.pal"
  xdotool key Return
  wait_for 10 "the Open dialog did not close" has_no_window Open || return
  sleep 0.5
  d=$(differing_from "$work/warm.bmp")
  [ "$d" = 0 ] || fail "the ball after Load Palette: $d pixels differ from the warm colours"
  stop
}

# Ctrl+C on a cell larger than the image area at zoom 8: the whole cell on the clipboard.
flow_copy() {
  start "$samples/tiles.p56" || return
  key ctrl+equal ctrl+equal ctrl+equal ctrl+equal ctrl+equal ctrl+equal ctrl+equal
  sleep 0.3
  key ctrl+c
  sleep 0.5
  timeout 10 xclip -selection clipboard -t image/png -o >"$work/copied.png" ||
    { fail "nothing on the clipboard"; return; }
  local size
  size=$(identify -format '%wx%h' "$work/copied.png")
  [ "$size" = 1280x800 ] || fail "copied $size, expected 1280x800 (160 x 100 at zoom 8)"
  "$exporter" --scale 8 -o "$work/expected8.png" "$samples/tiles.p56"
  local d
  d=$(compare -metric AE "$work/copied.png" "$work/expected8.png" null: 2>&1 || true)
  [ "$d" = 0 ] || fail "the copied cell differs in $d pixels"
  stop
}

# Names that look like Qt's own options are files: the program runs, one box lists them, and
# the layout is not mirrored.
flow_qt_options() {
  start || return
  import -window "$win" "$work/plain.png"
  stop
  local option
  for option in -platform -display -reverse; do
    start -- "$option" "$work/x.v56" || return
    wait_for 10 "no error box for $option" has_boxes || return
    [ "$(boxes)" = 1 ] || fail "$(boxes) boxes for $option x.v56"
    dismiss_box
    sleep 0.3
    import -window "$win" "$work/optioned.png"
    local d
    d=$(compare -metric AE "$work/plain.png" "$work/optioned.png" null: 2>&1 || true)
    [ "$d" = 0 ] || fail "the window after $option differs from a plain start in $d pixels"
    stop
  done
}

# A dialog goes back instead of closing: a PNG name in the GIF dialog (opened with Ctrl+G) is
# refused in the dialog's words and the dialog comes back with the name kept (Return refuses it
# again); No to replacing brings the dialog back too, and the file stays as it was.
flow_dialog_back() {
  mkdir "$work/back"
  cp "$samples/walker.v56" "$work/back/walker.v56"
  start "$work/back/walker.v56" || return
  key ctrl+g
  focus_dialog "Export Loop as GIF" || return
  type_name "$work/back/walker.png"
  wait_for 10 "no box refusing a PNG name in the GIF dialog" has_boxes || return
  shot dialog-refused
  dismiss_box
  focus_dialog "Export Loop as GIF" || return
  shot dialog-back
  xdotool key Return # the name kept: refused again
  wait_for 10 "the dialog did not keep the refused name" has_boxes || return
  dismiss_box
  focus_dialog "Export Loop as GIF" || return
  type_name "$work/back/walker-loop0.gif"
  wait_for 10 "walker-loop0.gif was not written" test -s "$work/back/walker-loop0.gif" || return
  [ -e "$work/back/walker.png" ] && fail "the refused name was written"
  local before
  before=$(md5sum <"$work/back/walker-loop0.gif")
  sleep 0.5
  key ctrl+g
  focus_dialog "Export Loop as GIF" || return
  xdotool key Return # the suggested name, which exists now
  wait_for 10 "no question before replacing walker-loop0.gif" has_boxes || return
  shot replace-question
  dismiss_box # No, its default
  focus_dialog "Export Loop as GIF" || { fail "No did not bring the dialog back"; return; }
  xdotool key Escape
  wait_for 10 "Escape did not close the dialog" has_no_window "Export Loop as GIF"
  [ "$(md5sum <"$work/back/walker-loop0.gif")" = "$before" ] || fail "No replaced the GIF"
  stop
}

# Three pictures' cells of 3000 x 3000 (27,000,000 pixels) fit the cell limit at zoom 1 but not
# as one GIF at zoom 2: Ctrl+G refuses at once, naming the zoom, and opens no dialog.
flow_limit_first() {
  python3 - "$samples/tiles.p56" "$work/huge.p56" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
cells = struct.unpack_from("<H", data, 2)[0]
size = struct.unpack_from("<H", data, 4)[0]
start = len(data)
data += bytes(range(256)) * (3000 * 3000 // 256 + 1)
for c in range(cells):
    at = 14 + c * size
    struct.pack_into("<HH", data, at, 3000, 3000)
    struct.pack_into("<I", data, at + 24, start)
open(sys.argv[2], "wb").write(data)
PY
  start "$work/huge.p56" || return
  [ "$(boxes)" = 0 ] || { fail "the picture gave an error"; dismiss_box; }
  key ctrl+equal
  sleep 0.3
  key ctrl+g
  wait_for 10 "no box refusing the GIF at zoom 2" has_boxes || return
  has_no_window "Export Loop as GIF" || fail "the dialog opened before the refusal"
  shot limit-refused
  dismiss_box
  sleep 0.5
  has_no_window "Export Loop as GIF" || fail "the dialog opened after the refusal"
  stop
}

# The exports and the image's menu from the keyboard: Page Down on the focused loop bar pages
# the bar instead of walking to the next file; the menu key opens the image's menu with the
# focus on that bar, and Shift+F10 too; Ctrl+E and Ctrl+Shift+E open their dialogs.
flow_keys() {
  mkdir "$work/keys"
  cp "$samples/walker.v56" "$samples/gems.v56" "$work/keys/"
  start "$work/keys/gems.v56" || return
  # The loop bar: 25 x 13 at (112, 16) in "Picture Info" at (8, 248); its right arrow.
  click_at $((8 + 112 + 21)) $((248 + 16 + 6))
  sleep 0.3
  key Next
  sleep 0.5
  caption_is "Pixmoor: gems.v56" || fail "Page Down on the loop bar walked to $(xdotool getwindowname "$win")"
  xdotool key Menu
  sleep 0.5
  shot menu-key
  xdotool key Up Up Up Up Return # "Export Cell..."
  focus_dialog "Export Cell" || { fail "the menu key did not open the image's menu"; return; }
  xdotool key Escape
  wait_for 10 "Escape did not close the dialog" has_no_window "Export Cell" || return
  key shift+F10
  sleep 0.5
  xdotool key Up Up Return # "Export Sheet..."
  focus_dialog "Export Sheet" || { fail "Shift+F10 did not open the image's menu"; return; }
  xdotool key Escape
  wait_for 10 "Escape did not close the dialog" has_no_window "Export Sheet" || return
  key ctrl+e
  focus_dialog "Export Cell" || return
  xdotool key Escape
  wait_for 10 "Escape did not close the dialog" has_no_window "Export Cell" || return
  key ctrl+shift+e
  focus_dialog "Export Sheet" || return
  xdotool key Escape
  wait_for 10 "Escape did not close the dialog" has_no_window "Export Sheet"
  stop
}

# The "Exported to ..." notice lets a right click through to the cell under it: the image's menu
# opens there.
flow_notice_click() {
  mkdir "$work/notice"
  cp "$samples/walker.v56" "$work/notice/walker.v56"
  start "$work/notice/walker.v56" || return
  key ctrl+e
  focus_dialog "Export Cell" || return
  xdotool key Return
  wait_for 10 "the cell was not exported" test -s "$work/notice/walker-loop0-cell0.png" || return
  sleep 0.5
  shot notice
  click_at $((248 + 8 + 20)) $((48 + 8 + 8)) 3 # on the notice's text
  sleep 0.5
  shot notice-right-click
  xdotool key Up Up Return # "Export Sheet..."
  focus_dialog "Export Sheet" || { fail "the right click on the notice opened no menu"; return; }
  xdotool key Escape
  wait_for 10 "Escape did not close the dialog" has_no_window "Export Sheet"
  stop
}

flows=(export_again arrow_held two_failures walk palette copy qt_options dialog_back limit_first
  keys notice_click)
[ -n "${E2E_FLOWS:-}" ] && read -ra flows <<<"$E2E_FLOWS" # only these (names without flow_)
run_flows "${flows[@]}"
