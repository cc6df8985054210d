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

# Runs flow_NAME for each NAME given, one after another, each followed by the script's stop;
# flow_failed set by a flow marks it failed. Prints "PASS" when none failed; returns 1 otherwise.
run_flows() {
  local flow failed=0
  for flow in "$@"; do
    echo "flow $flow"
    flow_failed=""
    "flow_$flow"
    stop
    if [ -n "$flow_failed" ]; then failed=1; else echo "  ok"; fi
  done
  [ "$failed" = 0 ] && echo "PASS"
  return $failed
}
