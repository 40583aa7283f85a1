# Waiting on programs the tests start in the background, and on what they
# show, and the shared player's commands; sourced by the Wine and the Linux
# harnesses.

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

# The shared player (tools/player/x11.py) in the window player_attach names:
# player_attach WID DIR [PID OUT] the window, the folder for its screenshots,
# the program and its output file; PLAYER_STATE, PLAYER_DB, PLAYER_AUDIO and
# PLAYER_AUDIO_FORMAT, when the test sets them, say more of the program.
player_attach() {
  export PLAYER_WID=$1 PLAYER_SHOTS=$2 PLAYER_PID=${3:-} PLAYER_OUT=${4:-}
  mkdir -p "$PLAYER_SHOTS"
}
# player COMMAND ARGS...: one thing the player does or reads (x11.py lists
# them); a check of its that fails ends the test with its message.
player() { player_asks "$@" || exit 1; }
# player_asks COMMAND ARGS...: the same, the test going on whatever it says.
player_asks() { PYTHONPATH="$KOLO_ROOT/tools" /usr/bin/python3 -m player.x11 "$@"; }
# shows NAME CHECK...: a shot NAME, then CHECK NAME (a test's own look at it).
shows() { player shot "$1" && "${@:2}" "$1"; }
# player_focus LABEL AWAY BACK: with the box at rest, AWAY takes the focus
# from the game, BACK gives it back: meanwhile the game stands still and goes
# on drawing, then it goes on.
player_focus() {
  local updates
  player focus-rest "$1"
  "$2"
  updates=$(player_asks focus-away "$1") || exit 1
  "$3"
  player focus-back "$1" "$updates"
}
