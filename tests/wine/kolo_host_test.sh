#!/bin/bash
# A host program runs the game from kolo.dll on a thread of its own: the fps
# setting before and after start-up; a game started with two clicks, paused,
# given four lives (the HUD shows seven) and resumed; the end of the game
# thread with exit code 0 once the window is closed; one game however often
# kolo_run is called. Screenshots are kept in build/wine-run/kolo_host.
source "$(dirname "$0")/../../tools/player/wine.sh"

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

fps_text_shown() { [ "$(player_asks max "$1" 5 22 205 40)" -ge 200 ]; }
three_lives_shown() { [ "$(player_asks life-marks "$1")" = 11100000 ]; }
# The reach line (the player's heading: light grey once the tackle power is up,
# dark grey before) right of the box in the middle of the picture: the player
# has turned toward a pointer on the right. Enemies are white and the floor a
# grey of its own, so neither can pass for it.
heading_right() {
  [ $(($(player_asks count "$1" 270 170 340 215 240,240,240) + $(player_asks count "$1" 270 170 340 215 64,64,64))) -gt 8 ]
}

expect fps "fps 0"
expect run "run 1"
wid=$(wine_find_window "$KOLO_TITLE" 40) || fail "no game window"
player_attach "$wid" "$run"
# The first frame's FPS text: start-up has finished.
wait_until 30 shows title fps_text_shown || fail "no frame drawn; last seen: $(player_asks seen title)"
expect fps "fps 60"
expect "set_fps 30" ok
expect fps "fps 30"
expect run "run 0"
[ "$(xdotool search --onlyvisible --name "^$KOLO_TITLE\$" | wc -l)" = 1 ] || fail "a second game window"

# Title, tutorial, game; the second click on the player's box, so that it stays
# put. The game runs only a second or two before the pause: enemies come after
# three and a half.
player click 256 300
player see tutorial 10 tutorial "no tutorial"
player click 256 185
wait_until 10 shows game three_lives_shown ||
  fail "no game with three lives: $(player_asks life-marks game); last seen: $(player_asks seen game)"

# Paused, with the pointer on the right: the game stands still, lives arrive
# and are drawn.
expect stop ok
player point 450 185
for i in 1 2 3 4; do expect life ok; done
seven_lives_shown() { [ "$(player_asks life-marks "$1")" = 11111110 ]; }
wait_until 10 shows paused seven_lives_shown || fail "seven lives not shown: $(player_asks life-marks paused)"
heading_right paused && fail "the player turned while paused"
sleep 1
player shot paused-later
heading_right paused-later && fail "the player turned while paused"
expect start ok
wait_until 10 shows resumed heading_right ||
  fail "the player did not turn to the pointer after kolo_start; last seen: $(player_asks seen resumed)"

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
echo "kolo.dll hosted: fps 0, 60, 30; paused, 3 + 4 lives shown, resumed; exit code 0; one game for three kolo_run"
