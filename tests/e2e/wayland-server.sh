# What the Wayland end-to-end scripts share, sourced by each: a bounded wait and a headless
# Wayland compositor of their own (sway), with the means to find its windows, screenshot them and
# type into them. The script sets $work (a temporary folder) and defines e2e_fail TEXT, which
# reports a failure (and ends the script or returns 1, as the script wants).

source "$(dirname "${BASH_SOURCE[0]}")/wait.sh"

# The tools the Wayland scripts need, beyond the compositor: screenshots (grim, through the
# compositor's screencopy protocol), keys (wtype, through its virtual keyboard protocol), the
# clipboard (wl-paste) and the window tree (swaymsg, jq).
wayland_tools=(sway swaymsg grim wtype wl-paste jq setpriv)

# Exits with 77 (skipped) when a tool of the Wayland scripts or one of those named is missing.
require_wayland_tools() {
  local tool
  for tool in "${wayland_tools[@]}" "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: $tool is missing (scripts/deps installs it)"
      exit 77
    fi
  done
}

# Starts sway headless (no GPU, no input devices, no Xwayland) with a 1280 x 1024 screen, its
# socket in $work/compositor, and makes it the display of Qt's wayland platform whatever the
# caller's platform: DISPLAY is unset, so that nothing can reach an X server, WAYLAND_DISPLAY names
# the socket by its full path, and the clients get a runtime folder of their own,
# $work/runtime. Windows float where the compositor places them, as on a stacking desktop. Its
# log goes to $work/sway.log and its process id to compositor_pid.
# sway refuses to run as root; run by root, it runs as the user nobody, in a folder of its own.
start_wayland_compositor() {
  local home=$work/compositor
  mkdir -m 700 "$home" "$work/runtime"
  cat >"$home/config" <<'CONFIG'
xwayland disable
output HEADLESS-1 resolution 1280x1024 position 0 0 scale 1
default_border none
default_floating_border none
for_window [app_id=".*"] floating enable
CONFIG
  local as_user=()
  if [ "$(id -u)" = 0 ]; then
    chmod 711 "$work"
    chown -R nobody:"$(id -gn nobody)" "$home"
    as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
  fi
  env -i PATH="$PATH" HOME="$home" XDG_RUNTIME_DIR="$home" WLR_BACKENDS=headless \
    WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    "${as_user[@]}" sway --config "$home/config" >"$work/sway.log" 2>&1 &
  compositor_pid=$!
  wait_for 10 "sway did not open its sockets (see its log: $(tail -n 3 "$work/sway.log"))" \
    compositor_sockets "$home" || exit 1
  unset DISPLAY QT_QPA_PLATFORM
  export XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=wayland
  WAYLAND_DISPLAY=$(compgen -G "$home/wayland-*" | grep -v '\.lock$' | head -n 1)
  SWAYSOCK=$(compgen -G "$home/sway-ipc.*.sock" | head -n 1)
  export WAYLAND_DISPLAY SWAYSOCK
  wait_for 10 "sway did not answer on $SWAYSOCK" swaymsg -t get_version || exit 1
}

# True once the compositor in folder $1 has its display socket and its command socket.
compositor_sockets() {
  compgen -G "$1/wayland-*" | grep -vq '\.lock$' && compgen -G "$1/sway-ipc.*.sock" >/dev/null
}

# Prints, for the first window whose title matches the regular expression $1 (of process $2, if
# given), one line of shell
# assignments: X, Y, WIDTH, HEIGHT of its contents on the screen, its SHELL (xdg_shell for a
# native Wayland window), its PID and its compositor ID; nothing where there is no such window.
window_geometry() {
  swaymsg -t get_tree 2>/dev/null | jq -r --arg title "$1" --arg pid "${2:-}" '
    .. | objects | select(.type == "con" or .type == "floating_con")
       | select((.name | test($title)) and ($pid == "" or (.pid | tostring) == $pid))
       | "X=\(.rect.x + .window_rect.x) Y=\(.rect.y + .window_rect.y) WIDTH=\(.window_rect.width)"
         + " HEIGHT=\(.window_rect.height) SHELL=\(.shell) PID=\(.pid) ID=\(.id)"' | head -n 1
}
has_window() { [ -n "$(window_geometry "$@")" ]; }
has_no_window() { [ -z "$(window_geometry "$@")" ]; }

# Presses keys with wtype's arguments ("-M ctrl -k equal -m ctrl", "-k Tab", "TEXT") into the
# window that has the keyboard focus. Each wtype is a new virtual keyboard whose key map the
# client loads when it first sees it; keys sent before that are lost, so wtype waits first.
press() {
  wtype -s 300 "$@" && sleep 0.3
}

# Writes a screenshot of the whole screen to $1, taken by the compositor.
screenshot() {
  grim -t png "$1"
}
