#!/usr/bin/env bash
# The window's flows under a headless Wayland compositor of the test's own (sway), with Qt's
# wayland platform and no X server anywhere: the window starts natively (an xdg-shell window,
# nothing on stderr), shows the cell of the file on its command line and zooms it by keys, copies
# it (read back with wl-paste), opens the cell window, and closes cleanly when the compositor
# asks, also again and again with the cell window open; the Open dialog, reached by the keyboard,
# opens a view and Page Down walks on. Keys go through wtype, screenshots through grim, the
# windows' places and titles come from the compositor; what the window shows is compared with
# what pixmoor-export writes. Every wait has a limit and says what did not happen.
# With E2E_KEEP=FOLDER the screenshot of each flow's end is kept there (pixmoor-wayland-FLOW.png,
# -failed.png where the flow failed) with pixmoor's stderr.
# Usage: wayland-e2e.sh PIXMOOR PIXMOOR_EXPORT SAMPLES_DIR
set -uo pipefail

e2e_fail() { fail "$1"; }
source "$(dirname "$0")/wayland-server.sh"
require_wayland_tools compare convert identify

pixmoor=$1 exporter=$2 samples=$(realpath "$3")
work=$(mktemp -d)
compositor_pid="" pid=""
# Ends pixmoor and the compositor, and waits for the compositor to be gone.
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  if [ -n "$compositor_pid" ]; then
    kill "$compositor_pid" 2>/dev/null
    wait "$compositor_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

flow="" flow_failed=""
# Records a failure of the running flow with what went wrong; keeps the screen with E2E_KEEP.
fail() {
  echo "  FAIL: $*"
  flow_failed=yes
  keep "$flow-failed"
  return 1
}

# Keeps the screen and pixmoor's stderr as pixmoor-wayland-$1.* where E2E_KEEP names a folder.
keep() {
  [ -n "${E2E_KEEP:-}" ] || return 0
  screenshot "$E2E_KEEP/pixmoor-wayland-$1.png" 2>/dev/null
  cp "$work/stderr.log" "$E2E_KEEP/pixmoor-wayland-$1.log" 2>/dev/null
  return 0
}

start_wayland_compositor
# Under the address sanitizer, Qt's Wayland plugin keeps the clipboard's data and the display's
# proxies past the end of the process, which the leak check reports on stderr at exit; leaks of
# our own code are checked by the offscreen and X tests of the same build.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
echo "compositor: $(swaymsg -t get_version | jq -r .human_readable), socket $WAYLAND_DISPLAY"

# Starts pixmoor with the arguments given and waits up to 20 s for its window whose title matches
# $caption:
# X, Y, SHELL, ID... of it (window_geometry). Skips where Qt has no wayland platform.
start() {
  : >"$work/stderr.log"
  "$pixmoor" "$@" 2>"$work/stderr.log" &
  pid=$!
  local deadline=$((SECONDS + 20))
  until has_window "$caption" "$pid"; do
    if ! running "$pid"; then
      grep -q 'platform plugin "wayland"' "$work/stderr.log" &&
        { echo "SKIP: Qt's wayland platform is missing (qt6-wayland; scripts/deps installs it)"; exit 77; }
      fail "pixmoor $* ended before its window appeared: $(cat "$work/stderr.log")"
      return 1
    fi
    [ "$SECONDS" -lt "$deadline" ] || { fail "no window \"$caption\" within 20 s"; return 1; }
    sleep 0.1
  done
  eval "$(window_geometry "$caption" "$pid")"
  echo "  window \"$caption\": $SHELL, ${WIDTH}x$HEIGHT at $X,$Y"
  [ "$SHELL" = xdg_shell ] || fail "the window is not a native Wayland window but $SHELL"
}

# True while process $1 runs (not ended, nor ended and waiting to be reaped).
running() {
  local state
  state=$(ps -o stat= -p "$1") && [[ $state != Z* ]]
}

stop() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  pid=""
}

# Nothing on pixmoor's stderr (no Qt warning), or a failure that names $1 and prints it.
quiet_since() {
  [ -s "$work/stderr.log" ] || return 0
  fail "pixmoor wrote on stderr $1: $(cat "$work/stderr.log")"
}

# The number of pixels that differ between the window's Image1 (at 248, 48) and image $1.
differing_from() {
  local size
  size=$(identify -format '%wx%h' "$1")
  screenshot "$work/screen.png" || return 1
  convert "$work/screen.png" -crop "${size}+$((X + 248))+$((Y + 48))" +repage "$work/shown.png"
  compare -metric AE "$work/shown.png" "$1" null: 2>&1 || true
}
shows() { [ "$(differing_from "$1")" = 0 ]; }

# Waits up to 10 s for the window to show image $1 in its Image1; else a failure naming $2.
expect_shown() {
  wait_for 10 "$2 (the last screen differed in $(differing_from "$1") pixels)" shows "$1"
}

# --- the flows ---

# Start, show, zoom, copy, the cell window, and close as the compositor asks.
flow_native() {
  cp "$samples/walker.v56" "$work/cell.v56"
  "$exporter" -o "$work/expected.bmp" "$work/cell.v56"
  "$exporter" --scale 3 -o "$work/expected3.png" "$work/cell.v56"
  caption="^Pixmoor: cell\\.v56$"
  start "$work/cell.v56" || return
  expect_shown "$work/expected.bmp" "the window did not show the cell of the file" || return
  quiet_since "at start"
  # Ctrl+= twice: zoom 3, as in the X flows.
  press -M ctrl -k equal -m ctrl
  press -M ctrl -k equal -m ctrl
  expect_shown "$work/expected3.png" "Ctrl+= twice did not show the cell at zoom 3" || return
  # Ctrl+C: the whole cell at the zoom on the clipboard, read back through the compositor.
  press -M ctrl -k c -m ctrl
  wait_for 10 "nothing came on the clipboard after Ctrl+C" \
    eval 'timeout 5 wl-paste --type image/png >"$work/copied.png"' || return
  local d
  d=$(compare -metric AE "$work/copied.png" "$work/expected3.png" null: 2>&1 || true)
  [ "$d" = 0 ] || fail "the copied cell differs from pixmoor-export's at --scale 3 in $d pixels"
  # Ctrl+I: the cell window, placed by the compositor.
  local main=$ID
  press -M ctrl -k i -m ctrl
  wait_for 10 "Ctrl+I did not open the cell window" has_window "^cell\\.v56 - loop 0, cell 0 - [0-9]+%$" "$pid" || return
  sleep 0.5
  quiet_since "opening the cell window"
  keep native
  # The compositor asks the main window to close: pixmoor ends, with status 0.
  swaymsg "[con_id=$main] kill" >/dev/null
  wait_for 10 "pixmoor did not end when its window was closed" eval '! running "$pid"' || return
  wait "$pid"
  local status=$?
  pid=""
  [ "$status" = 0 ] || fail "pixmoor ended with status $status when its window was closed"
  quiet_since "by its end"
}

# The Open dialog by the keyboard: Tab to "Load View", Space, the file's name, Return; then
# Page Down shows the next file of the folder.
flow_open_dialog() {
  mkdir "$work/walk"
  cp "$samples/gems.v56" "$samples/walker.v56" "$work/walk/"
  "$exporter" -o "$work/gems.bmp" "$work/walk/gems.v56"
  "$exporter" -o "$work/walker.bmp" "$work/walk/walker.v56"
  caption="^Pixmoor$"
  start || return
  # The focus starts on "Load Palette"; "Load View" is five Tabs on.
  press -k Tab -k Tab -k Tab -k Tab -k Tab -k space
  wait_for 10 "Tab to \"Load View\" and Space did not open the Open dialog" has_window "^Open$" "$pid" || return
  sleep 0.5
  press -M ctrl -k a -m ctrl
  press "$work/walk/gems.v56"
  press -k Return
  wait_for 10 "the Open dialog did not close" has_no_window "^Open$" "$pid" || return
  caption="^Pixmoor: gems\\.v56$"
  wait_for 10 "the caption did not name gems.v56" has_window "$caption" "$pid" || return
  expect_shown "$work/gems.bmp" "the window did not show the cell of the view opened" || return
  press -k Next
  wait_for 10 "Page Down did not show walker.v56" has_window "^Pixmoor: walker\\.v56$" "$pid" || return
  expect_shown "$work/walker.bmp" "the window did not show the cell of walker.v56" || return
  keep open_dialog
  quiet_since "in the Open dialog and the walk"
  stop
}

# Closed by the compositor with the cell window open and active, pixmoor ends each time, within
# 5 s and with status 0: the platform's own end, which can hang under Qt 6.4, is bounded.
flow_close_repeatedly() {
  cp "$samples/walker.v56" "$work/cell.v56"
  caption="^Pixmoor: cell\\.v56$"
  local round status
  for round in 1 2 3 4 5 6; do
    start "$work/cell.v56" >/dev/null || return
    local main=$ID
    press -M ctrl -k i -m ctrl
    wait_for 10 "Ctrl+I did not open the cell window (round $round)" has_window "^cell\\.v56 - loop 0, cell 0 - [0-9]+%$" "$pid" || return
    swaymsg "[con_id=$main] kill" >/dev/null
    wait_for 5 "pixmoor did not end when its window was closed (round $round)" eval '! running "$pid"' || return
    wait "$pid"
    status=$?
    pid=""
    [ "$status" = 0 ] || { fail "pixmoor ended with status $status in round $round"; return; }
    quiet_since "in round $round" || return
  done
}

flows=(native open_dialog close_repeatedly)
run_flows "${flows[@]}"
