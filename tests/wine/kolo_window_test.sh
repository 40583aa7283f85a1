#!/bin/bash
# kolo's window under Wine: title and client size, full screen and back with F
# and with Alt+Enter, a second instance refused while the first runs on, and an
# orderly exit.
source "$(dirname "$0")/../../tools/player/wine.sh"

exe=$KOLO_WIN64/kolo.exe
[ -f "$exe" ] || fail "$exe is missing: build the win64 preset"
shots=$KOLO_WINE_RUN/kolo_window
mkdir -p "$shots"
logs=$(wine_appdata)/quillmoth/tumblox/logs
rm -rf "$logs"

title='tumblox 1.0\(Z82 ver\.\)'
notice='tumbloxからのおしらせ'

wine_start "$exe"
first=$WINE_PID
trap 'wine_kill $first' EXIT
wid=$(wine_find_window "$title" 30) || fail "no kolo window"
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$WIDTH" = 512 ] && [ "$HEIGHT" = 384 ] || fail "client area ${WIDTH}x$HEIGHT, not 512x384"
wx=$X wy=$Y
player_attach "$wid" "$shots"

# The FPS text sits in the top-left of the picture (cell row 18) from the first
# frame on.
fps_shown() { [ "$(player_asks max "$1" 5 25 205 55)" -ge 200 ]; }
wait_until 30 shows windowed fps_shown || fail "no FPS text in the window; last seen: $(player seen windowed)"
# The floor grid is grey (0x60); the title's camera circles over it, so look
# for its lines anywhere in the picture.
grey=$(player_asks count windowed 0 0 512 384 96,96,96)
[ "$grey" -gt 200 ] || fail "no grey floor grid ($grey grey pixels)"

read -r sw sh < <(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }')
wine_key "$wid" f
wait_geometry "$wid" "0,0,$sw,$sh" 10 ||
  fail "full screen is $X,$Y ${WIDTH}x$HEIGHT, display ${sw}x$sh"
# The FPS text scaled with the picture: kolo has drawn into the full screen
# (the player's shot is the picture's part of it, scaled back to 512 x 384).
wait_until 10 shows fullscreen fps_shown || fail "no FPS text in the full-screen picture"
# The picture fitted into the screen, its shape kept, centred: black bands outside it.
read -r px py _ < <(player_asks placement)
wine_shot "$shots/screen.png"
if [ "$py" -gt 0 ]; then
  [ "$(player_asks max screen 0 0 "$sw" "$py")" = 0 ] || fail "band above the picture is not black"
fi
if [ "$px" -gt 0 ]; then
  [ "$(player_asks max screen 0 0 "$px" "$sh")" = 0 ] || fail "band left of the picture is not black"
fi

wine_key "$wid" f
wait_geometry "$wid" "$wx,$wy,512,384" 10 || fail "windowed again at $X,$Y ${WIDTH}x$HEIGHT"
# Alt+Enter switches the same way.
wine_key "$wid" alt+Return
wait_geometry "$wid" "0,0,$sw,$sh" 10 || fail "Alt+Enter gave $X,$Y ${WIDTH}x$HEIGHT"
wine_key "$wid" alt+Return
wait_geometry "$wid" "$wx,$wy,512,384" 10 || fail "second Alt+Enter gave $X,$Y ${WIDTH}x$HEIGHT"

# A second instance: the first notice; Yes ends it at once.
wine_start "$exe"
second=$WINE_PID
box=$(wine_find_window "$notice" 20) || fail "the second instance showed no notice"
wine_key "$box" Return
wine_wait_exit "$second" 15 || fail "the second instance did not end after Yes"
[ "$WINE_EXIT" = 0 ] || fail "second instance exit code $WINE_EXIT"
# No: the second notice, then the end.
wine_start "$exe"
second=$WINE_PID
box=$(wine_find_window "$notice" 20) || fail "no notice for the third start"
wine_key "$box" Tab Return
box=$(wine_next_window "$notice" "$box" 20) || fail "answering No showed no second notice"
wine_key "$box" Return
wine_wait_exit "$second" 15 || fail "the third start did not end"
kill -0 "$first" 2>/dev/null || fail "the running instance was disturbed"

wine_close "$wid" "$first" kolo
trap - EXIT
[ "$WINE_EXIT" = 0 ] || fail "exit code $WINE_EXIT"

log=$(find "$logs" -name '*.log.INFO.*' | head -n 1)
[ -n "$log" ] || fail "no log file in $logs"
grep -q 'App::setup()' "$log" || fail "log lacks App::setup()"
grep -q 'App::teardown()' "$log" || fail "log lacks the shutdown"
if grep -q '^E' "$log"; then fail "errors logged: $(grep '^E' "$log" | iconv -f CP932 -t UTF-8)"; fi
echo "kolo window: 512x384, full screen and back, second instance refused, orderly exit"
