# Waiting on programs the tests start in the background, and on what they
# show; sourced by the Wine and the Linux harnesses.

# process_wait_exit PID SECONDS: waits for the program to end and sets
# PROCESS_EXIT to its exit code (call it in the shell that started the
# program, not in a command substitution). Returns 1 when it still runs
# after SECONDS.
process_wait_exit() {
  local pid=$1 limit=$2 i
  for ((i = 0; i < limit * 10; i++)); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"; PROCESS_EXIT=$?; return 0
    fi
    sleep 0.1
  done
  return 1
}

# wait_until SECONDS COMMAND...: runs COMMAND every half second until it
# succeeds; returns 1 when it still fails after SECONDS.
wait_until() {
  local end=$((SECONDS + $1)); shift
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.5
  done
}

# wait_geometry WID "X,Y,W,H" SECONDS: waits until the window has that
# position and size (a window manager or Wine takes a moment to move and
# restyle a window). Leaves the last geometry in X, Y, WIDTH, HEIGHT.
wait_geometry() {
  local wid=$1 want=$2 limit=$3 i
  for ((i = 0; i < limit * 5; i++)); do
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    [ "$X,$Y,$WIDTH,$HEIGHT" = "$want" ] && return 0
    sleep 0.2
  done
  return 1
}
