# Shell helpers for scripts that start servers and programs of their own:
# every start and every stop ends within a limit. Sourced, not run.

# stop_child PID: SIGTERM, sent again every quarter second (Xvfb can miss
# one that lands just before it sleeps), SIGKILL after 5 s; reaps the child.
stop_child() {
  (
    tries=0
    while kill -TERM "$1" 2>/dev/null; do
      tries=$((tries + 1))
      [ "$tries" -lt 20 ] || { kill -KILL "$1" 2>/dev/null; break; }
      sleep 0.25
    done
  ) &
  wait "$1" 2>/dev/null || true
  wait "$!" 2>/dev/null || true
}

# wait_child PID SECONDS: waits for the child and returns its status; kills
# it once SECONDS have passed (status 137 then).
wait_child() {
  ( sleep "$2"; kill -KILL "$1" 2>/dev/null ) >/dev/null 2>&1 &
  watcher=$!
  wait_status=0
  wait "$1" || wait_status=$?
  kill "$watcher" 2>/dev/null || true
  wait "$watcher" 2>/dev/null || true
  return "$wait_status"
}

# start_xvfb SIZE FOLDER: a private Xvfb of SIZE (WxHxD) that picks a free
# display itself; sets DISPLAY and xvfb_pid, or fails after 20 s. Its log
# goes to FOLDER/xvfb.log. -noreset keeps it up between clients.
start_xvfb() {
  rm -f "$2/display"
  Xvfb -screen 0 "$1" -noreset -nolisten tcp -displayfd 3 3>"$2/display" >"$2/xvfb.log" 2>&1 &
  xvfb_pid=$!
  tries=0
  until [ -s "$2/display" ]; do
    tries=$((tries + 1))
    if [ "$tries" -ge 400 ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
      echo "Xvfb did not start: $(cat "$2/xvfb.log")" >&2
      stop_child "$xvfb_pid"
      xvfb_pid=""
      return 1
    fi
    sleep 0.05
  done
  DISPLAY=":$(cat "$2/display")"
  export DISPLAY
}
