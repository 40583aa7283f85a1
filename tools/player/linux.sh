#!/bin/bash
# Runs the Linux programs (build/linux/bin) for the integration tests.
#
# One run shares an X display and a folder, kept under $KOLO_LINUX_RUN (default
# build/linux-run). `linux.sh setup` starts a private Xvfb once, before any
# test; `linux.sh cleanup` stops it. Tests source this file and use the
# linux_* functions below; KOLO_SCREEN sets the private display's size
# (default 1280x1024), KOLO_XVFB_ARGS adds options to its Xvfb. Each program gets its own data folder
# ($XDG_DATA_HOME) and writes what it plays to a file through SDL's disk audio
# driver (8-bit mono at 22100 Hz, what the game mixes).
set -u

KOLO_ROOT=${KOLO_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
source "$KOLO_ROOT/tools/player/process.sh"
KOLO_LINUX_RUN=${KOLO_LINUX_RUN:-$KOLO_ROOT/build/linux-run}
KOLO_LINUX=${KOLO_LINUX:-$KOLO_ROOT/build/linux}
KOLO_BIN=$KOLO_LINUX/bin
KOLO_DATA=$KOLO_LINUX_RUN/data
KOLO_HOME=$KOLO_DATA/quillmoth/tumblox
KOLO_AUDIO=$KOLO_LINUX_RUN/audio.raw
KOLO_TITLE='tumblox 1.0(Z82 ver.)'
NOTICE='tumbloxからのおしらせ'

if [ -f "$KOLO_LINUX_RUN/display" ]; then
  export DISPLAY=$(cat "$KOLO_LINUX_RUN/display")
fi

linux_setup() {
  mkdir -p "$KOLO_LINUX_RUN"
  if [ -z "${KOLO_DISPLAY:-}" ]; then
    local n=$((500 + RANDOM % 400))
    while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done
    # -noreset: by default the server starts over whenever its last client
    # leaves, and hangs up on a program that connects in that moment.
    Xvfb ":$n" -screen 0 "${KOLO_SCREEN:-1280x1024}x24" -nolisten tcp -noreset ${KOLO_XVFB_ARGS:-} \
      >"$KOLO_LINUX_RUN/xvfb.log" 2>&1 </dev/null &
    echo $! > "$KOLO_LINUX_RUN/xvfb.pid"
    export DISPLAY=":$n"
    for _ in $(seq 100); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.1; done
    [ -e /tmp/.X11-unix/X$n ] || { echo "Xvfb did not start" >&2; return 1; }
  else
    export DISPLAY=$KOLO_DISPLAY
  fi
  echo "$DISPLAY" > "$KOLO_LINUX_RUN/display"
}

linux_cleanup() {
  if [ -f "$KOLO_LINUX_RUN/xvfb.pid" ]; then
    kill "$(cat "$KOLO_LINUX_RUN/xvfb.pid")" 2>/dev/null
    rm -f "$KOLO_LINUX_RUN/xvfb.pid"
  fi
  rm -f "$KOLO_LINUX_RUN/display"
}

# linux_start PROGRAM [ARGS...]: starts a program in the background with the
# run's data folder and audio file; sets LINUX_PID. Its output goes to
# $KOLO_LINUX_RUN/last.out. Extra variables may be given as `env` does.
linux_start() {
  env XDG_DATA_HOME="$KOLO_DATA" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$KOLO_AUDIO" "$@" \
    >"$KOLO_LINUX_RUN/last.out" 2>&1 </dev/null &
  LINUX_PID=$!
}

# linux_wait_exit PID SECONDS: waits for the program to end and sets
# LINUX_EXIT to its exit code (call it in the shell that started it).
# Returns 1 when it still runs after SECONDS.
linux_wait_exit() {
  process_wait_exit "$@" || return 1
  LINUX_EXIT=$PROCESS_EXIT
}

# linux_kill PID: ends a program that still runs, and the message box SDL
# shows from a child process of it.
linux_kill() { pkill -P "$1" 2>/dev/null; kill "$1" 2>/dev/null; wait "$1" 2>/dev/null; return 0; }

# linux_find_window NAME [SECONDS]: prints the id of a shown top-level window
# titled exactly NAME, waiting for it to appear. (xwininfo, since xdotool does
# not see SDL's message boxes.) When none comes, says on standard error what
# was shown and how the last program started is doing.
linux_find_window() {
  local name=$1 limit=${2:-20} end id
  end=$((SECONDS + limit))
  while :; do
    for id in $(xwininfo -root -children 2>/dev/null | grep -F "\"$name\": (" | awk '{ print $1 }'); do
      if xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'; then echo "$id"; return 0; fi
    done
    [ "$SECONDS" -lt "$end" ] || break
    sleep 0.1
  done
  {
    echo "no window '$name' within $limit s; top-level windows: $(xwininfo -root -children 2>/dev/null | grep -o '"[^"]*": (' | tr -d ':(' | tr '\n' ' ')"
    if [ -n "${LINUX_PID:-}" ]; then
      echo "the program (pid $LINUX_PID): $(ps -o stat=,wchan=,args= -p "$LINUX_PID" 2>/dev/null || echo ended)"
      echo "its output ends with: $(tail -n 5 "$KOLO_LINUX_RUN/last.out" 2>/dev/null)"
    fi
  } >&2
  return 1
}

# linux_wait_gone WID SECONDS: waits until the window is no longer shown.
linux_wait_gone() {
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable' || return 0
    sleep 0.1
  done
  return 1
}

# linux_key WID KEY...: types keys into a window. Without a window manager the
# keyboard follows the pointer, so the pointer moves onto the window first.
linux_key() {
  local wid=$1; shift
  xdotool mousemove --window "$wid" 5 5 && sleep 0.2 && xdotool key "$@"
}

# linux_answer WID yes|no|ok: clicks a button of an SDL message box (keys do
# not reach it without a window manager). The buttons sit centred in a row
# near the bottom edge: Yes and No left and right of the middle, OK in it.
linux_answer() {
  local x y w h dx
  read -r x y w h < <(xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
    /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }')
  case $2 in yes) dx=-52 ;; no) dx=47 ;; *) dx=0 ;; esac
  xdotool mousemove $((x + w / 2 + dx)) $((y + h - 30)) click 1
}

# linux_pixel FILE X Y: the pixel's colour as "r,g,b".
linux_pixel() {
  convert "$1" -format '%[fx:int(255*p{'"$2"','"$3"'}.r)],%[fx:int(255*p{'"$2"','"$3"'}.g)],%[fx:int(255*p{'"$2"','"$3"'}.b)]' info:
}

# The game's log (UTF-8 on Linux) and its score table.
log_text() { find "$KOLO_HOME/logs" -type f -name '*.log.INFO.*' -exec cat {} + 2>/dev/null; }
log_count() { find "$KOLO_HOME/logs" -type f -name '*.log.INFO.*' 2>/dev/null | wc -l; }

# audio_mark: bytes captured so far.
audio_mark() { stat -c %s "$KOLO_AUDIO" 2>/dev/null || echo 0; }

# linux_game NAME: starts kolo with the state it writes for tests
# (PLAYER_STATE), attaches the shared player (shots in $KOLO_LINUX_RUN/NAME)
# and plays from the title into the game.
linux_game() {
  local wid
  rm -rf "$KOLO_HOME"
  export PLAYER_STATE=$KOLO_LINUX_RUN/$1.state
  linux_start env KOLO_TEST_STATE="$PLAYER_STATE" "$KOLO_BIN/kolo"
  trap 'linux_kill $LINUX_PID' EXIT
  wid=$(linux_find_window "$KOLO_TITLE" 30) || fail "no kolo window; its output: $(cat "$KOLO_LINUX_RUN/last.out")"
  player_attach "$wid" "$KOLO_LINUX_RUN/$1" "$LINUX_PID" "$KOLO_LINUX_RUN/last.out"
  player see title 30 title "no title screen"
  player enter-game
}

# as_nobody COMMAND...: runs a command as an unprivileged user (root writes
# read-only files).
as_nobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }

fail() { echo "FAIL: $*" >&2; exit 1; }

# linux_play PROGRAM: runs a program in the foreground for a person to use, on
# the caller's display when KOLO_DISPLAY names one, else on a private Xvfb;
# with the machine's sound (silent without a sound card) and the user's own
# data folder.
linux_play() {
  trap linux_cleanup EXIT INT TERM
  linux_setup || return 1
  echo "Starting $1 on display $DISPLAY"
  "$1"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  case "${1:-}" in
    setup) linux_setup ;;
    cleanup) linux_cleanup ;;
    play) linux_play "$2" ;;
    *) echo "usage: linux.sh setup|cleanup|play PROGRAM" >&2; exit 2 ;;
  esac
fi
