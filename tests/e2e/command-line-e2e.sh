#!/usr/bin/env bash
# End to end under a real X server: start pixmoor with a view on its command line, and check the
# pixels of the shown cell in screenshots of the screen against the bitmap pixmoor-export makes
# of the same cell. With E2E_KEEP=FOLDER the screen of a failed run is kept there. The test runs
# on an X server of its own (a free display of :91 to :99, or of E2E_DISPLAYS="N ..."), whatever
# DISPLAY and QT_QPA_PLATFORM the caller has.
# Usage: command-line-e2e.sh PIXMOOR PIXMOOR_EXPORT VIEW_FILE
set -euo pipefail

fail() {
  echo "FAIL: $*"
  exit 1
}

if [ "${1:-}" != "--inside" ]; then
  for tool in xvfb-run xdotool import compare convert identify; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: $tool is missing (scripts/deps installs it)"
      exit 77
    fi
  done
  # A display number of our own, the first free one of :91 to :99 (or of E2E_DISPLAYS).
  displays=${E2E_DISPLAYS:-96 97 98 99 91 92 93 94 95}
  for n in $displays; do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] ||
      exec xvfb-run -n "$n" -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" --inside "$@"
  done
  echo "SKIP: every display of $displays is taken"
  exit 77
fi
shift
# pixmoor runs on the X server just started, whatever platform the caller's environment names.
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
pixmoor=$1 exporter=$2 view=$3
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
cp "$view" "$work/cell.v56"
"$exporter" -o "$work/expected.bmp" "$work/cell.v56"
size=$(identify -format '%wx%h' "$work/expected.bmp")

"$pixmoor" "$work/cell.v56" &
pid=$!

# The window, once it is mapped: up to 15 s.
win=
deadline=$((SECONDS + 15))
while [ "$SECONDS" -lt "$deadline" ]; do
  win=$(xdotool search --onlyvisible --name '^Pixmoor' 2>/dev/null | head -n 1 || true)
  [ -n "$win" ] && break
  kill -0 "$pid" 2>/dev/null || fail "pixmoor ended before its window appeared"
  sleep 0.1
done
[ -n "$win" ] || fail "no pixmoor window was shown within 15 s"
eval "$(xdotool getwindowgeometry --shell "$win")" # X, Y of the window's client area
echo "window $win at $X,$Y"

# The cell, once the file has opened and been painted: up to 15 s. Image1 is at (248, 48) in
# the window and shows the cell at its top-left corner.
differing=unknown
deadline=$((SECONDS + 15))
while [ "$SECONDS" -lt "$deadline" ]; do
  import -window root "$work/screen.png"
  convert "$work/screen.png" -crop "${size}+$((X + 248))+$((Y + 48))" +repage "$work/shown.png"
  differing=$(compare -metric AE "$work/shown.png" "$work/expected.bmp" null: 2>&1 || true)
  [ "$differing" = 0 ] && break
  sleep 0.5
done
echo "cell $size, differing pixels: $differing"
if [ "$differing" != 0 ]; then
  # The screen is kept only where E2E_KEEP names a folder for it.
  [ -n "${E2E_KEEP:-}" ] && cp "$work/screen.png" "$E2E_KEEP/pixmoor-command-line-e2e-failed.png"
  fail "the window did not show the cell of the file on its command line within 15 s"
fi
echo "PASS"
