# The bounded wait of the end-to-end scripts, sourced by the display scripts (x-server.sh,
# wayland-server.sh). The script defines e2e_fail TEXT, which reports a failure (and ends the
# script or returns 1, as the script wants).

# Waits up to $1 seconds for the command after the text $2 to succeed; otherwise reports that $2
# did not happen through e2e_fail and returns 1.
wait_for() {
  local seconds=$1 what=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      e2e_fail "$what within $seconds s"
      return 1
    fi
    sleep 0.1
  done
}
