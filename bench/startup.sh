#!/usr/bin/env bash
# Start-up time and peak memory of the viewer's window beside a minimal Qt 6 window, both
# quitting at their first paint, offscreen. Usage: bench/startup.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build/release}
export QT_QPA_PLATFORM=offscreen
viewer=$build/bench/startup/pixmoor-startup-bench
minimal=$build/bench/startup/minimal-qt-window
cell=$(mktemp --suffix=.v56)
trap 'rm -f "$cell"' EXIT
"$viewer" --write-cell "$cell"

hyperfine --warmup 3 --runs 30 \
  -n minimal-qt-window "$minimal" -n pixmoor "$viewer" -n pixmoor-with-cell "$viewer $cell"

peak() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}'; }
m=$(peak "$minimal")
v=$(peak "$viewer" "$cell")
echo "peak memory (KiB): minimal-qt-window $m, pixmoor showing a 320x200 cell $v, difference $((v - m))"
