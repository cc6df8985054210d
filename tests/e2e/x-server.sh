# What the end-to-end scripts share, sourced by each: their opening (the tools they need, a
# temporary folder and the clean-up at the end, the failure message), a bounded wait and an X
# server of their own.

# Skips the test (exit 77) unless every tool named is on the PATH.
require_tools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: $tool is missing (scripts/deps installs it)"
      exit 77
    fi
  done
}

# Makes $work, a temporary folder, and sets the clean-up on exit: it ends the program $pid and
# the X server $xvfb_pid, waiting for the server to be gone so that a test started right after
# may take the same display, and removes $work.
begin_e2e() {
  work=$(mktemp -d)
  xvfb_pid="" pid=""
  trap e2e_cleanup EXIT
  trap 'exit 1' INT TERM
}

e2e_cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}

# Reports a failure and ends the script; a script that goes on after a failure defines its own
# after sourcing this file.
e2e_fail() {
  echo "FAIL: $1"
  exit 1
}

source "$(dirname "${BASH_SOURCE[0]}")/wait.sh"

# Starts Xvfb on the first display of the numbers given (E2E_DISPLAYS="N ..." wins over them)
# that nobody else holds, waits until it takes connections, and makes it the display of Qt's xcb
# platform whatever the caller's platform; its log goes to $work/xvfb.log and its process id to
# xvfb_pid. Exits with 77 (skipped) when every display is taken. -noreset: by default Xvfb resets
# itself when its last client goes and refuses connections while it does, so a client started
# just after another had closed now and then could not connect.
start_x_server() {
  local n
  for n in ${E2E_DISPLAYS:-$*}; do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    break
  done
  if [ -z "${xvfb_pid:-}" ]; then
    echo "SKIP: displays ${E2E_DISPLAYS:-$*} are all taken"
    exit 77
  fi
  wait_for 10 "Xvfb did not accept connections on $DISPLAY" xdotool getdisplaygeometry || exit 1
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY
  export QT_QPA_PLATFORM=xcb
}
