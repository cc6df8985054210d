# What the end-to-end scripts share, sourced by each: a bounded wait and an X server of their own.
# The script sets $work (a temporary folder) and defines e2e_fail TEXT, which reports a failure
# (and ends the script or returns 1, as the script wants).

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
