#!/usr/bin/env bash
# pixmoor's command line where no display is needed: --help and --version print and exit 0 with
# no display at all, and bad usage prints the usage on standard error and exits 2, all before any
# window could open.
# Usage: pixmoor-cli.sh PIXMOOR VERSION
set -uo pipefail
pixmoor=$1 version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# ARGS | expected status | a line standard output must hold | a line standard error must hold
cases=(
  "--help|0|Usage: pixmoor [OPTIONS] [FILE...]|"
  "--version|0|pixmoor $version|"
  "--standalone --help|0|Usage: pixmoor [OPTIONS] [FILE...]|"
  "--zoom|2||Usage: pixmoor [OPTIONS] [FILE...]"
  "-x a.v56|2||Usage: pixmoor [OPTIONS] [FILE...]"
)
for case in "${cases[@]}"; do
  IFS='|' read -r args status out err <<<"$case"
  # No display of any kind, and no platform chosen: a Qt application would abort here.
  # shellcheck disable=SC2086
  timeout 20 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
    "$pixmoor" $args >"$work/out" 2>"$work/err"
  got=$?
  if [ "$got" = 124 ]; then
    echo "FAIL: pixmoor $args did not end within 20 s"
    failed=1
    continue
  fi
  [ "$got" = "$status" ] || { echo "FAIL: pixmoor $args exited $got, expected $status"; failed=1; }
  for stream in out err; do
    want=${!stream}
    if [ -n "$want" ]; then
      grep -qxF -- "$want" "$work/$stream" ||
        { echo "FAIL: pixmoor $args: std$stream lacks '$want':"; cat "$work/$stream"; failed=1; }
    elif [ -s "$work/$stream" ]; then
      echo "FAIL: pixmoor $args wrote to std$stream:"; cat "$work/$stream"; failed=1
    fi
  done
done
exit $failed
