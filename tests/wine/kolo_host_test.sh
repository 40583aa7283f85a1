#!/bin/bash
# A host program runs the game from kolo.dll on a thread of its own: the fps
# setting before and after start-up, one game however often kolo_run is
# called, and the end of the game thread with exit code 0 once the window is
# closed.
source "$(dirname "$0")/harness.sh"

host=$KOLO_WIN64/kolo_host.exe
dll=$KOLO_WIN64/kolo.dll
[ -f "$host" ] && [ -f "$dll" ] || fail "$host or $dll is missing: build the win64 preset"
run=$KOLO_WINE_RUN/kolo_host
rm -rf "$run"
mkdir -p "$run"
# The game thread creates no folders: the database's must exist already.
mkdir -p "$(wine_appdata)/quillmoth/tumblox"

mkfifo "$run/in"
"$WINE_LOADER" "$host" "Z:${dll//\//\\}" <"$run/in" >"$run/out" 2>"$run/err" &
host_pid=$!
exec 3>"$run/in"
trap 'exec 3>&-; wine_kill $host_pid' EXIT

# ask COMMAND [SECONDS]: sends a command to the host and leaves its answer in ANSWER.
asked=0
ask() {
  local i
  echo "$1" >&3
  asked=$((asked + 1))
  for ((i = 0; i < ${2:-30} * 10; i++)); do
    if [ "$(wc -l <"$run/out")" -ge "$asked" ]; then
      ANSWER=$(sed -n "${asked}p" "$run/out" | tr -d '\r')
      return 0
    fi
    kill -0 "$host_pid" 2>/dev/null || fail "the host ended: $(cat "$run/out" "$run/err")"
    sleep 0.1
  done
  fail "no answer to '$1'"
}
# expect COMMAND ANSWER: asks and compares.
expect() { ask "$1"; [ "$ANSWER" = "$2" ] || fail "'$1' answered '$ANSWER', not '$2'"; }

# max_in FILE W H X Y: brightest channel value (0…255) in the rectangle.
max_in() { convert "$1" -crop "$2x$3+$4+$5" +repage -format '%[fx:int(255*maxima)]' info:; }

# wait_drawn SECONDS: waits for the first frame, whose FPS text (cell row 18)
# shows that start-up has finished.
wait_drawn() {
  local i
  for ((i = 0; i < $1; i++)); do
    wine_shot "$run/first.png"
    [ "$(max_in "$run/first.png" 200 18 $((wx + 5)) $((wy + 22)))" -ge 200 ] && return 0
    sleep 1
  done
  return 1
}

expect fps "fps 0"
expect run "run 1"
wid=$(wine_find_window "$KOLO_TITLE" 40) || fail "no game window"
eval "$(xdotool getwindowgeometry --shell "$wid")"
wx=$X wy=$Y
wait_drawn 30 || fail "no frame drawn"
expect fps "fps 60"
expect "set_fps 30" ok
expect fps "fps 30"
expect run "run 0"
[ "$(xdotool search --onlyvisible --name "^$KOLO_TITLE\$" | wc -l)" = 1 ] || fail "a second game window"

wine_key "$wid" alt+F4
expect join "exit 0" 60
expect run "run 0"
echo quit >&3
wine_wait_exit "$host_pid" 20 || fail "the host did not end"
trap - EXIT
exec 3>&-
[ "$WINE_EXIT" = 0 ] || fail "host exit code $WINE_EXIT"
# Without glog set up the game logs to the host's standard error.
if grep -a -q '^E[0-9]' "$run/err"; then fail "errors logged: $(grep -a '^E[0-9]' "$run/err" | iconv -f CP932 -t UTF-8)"; fi
grep -a -q 'App::teardown()' "$run/err" || fail "no shutdown in the log"
echo "kolo.dll hosted: fps 0, 60, 30; one game for three kolo_run; game thread exit code 0"
