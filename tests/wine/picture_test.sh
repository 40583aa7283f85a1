#!/bin/bash
# kolo.exe's picture under Wine where it belongs, read back from the X server:
# the whole 512 x 384 title at 1:1 in the window's client area; in full
# screen (F, and Alt+Enter) scaled with its shape kept, centred between black
# bars; back in the window, at 1:1 again.
source "$(dirname "$0")/../../tools/player/wine.sh"

exe=$KOLO_WIN64/kolo.exe
[ -f "$exe" ] || fail "$exe is missing: build the win64 preset"
wine_start "$exe"
trap 'wine_kill $WINE_PID' EXIT
wid=$(wine_find_window "$KOLO_TITLE" 40) || fail "no kolo window"
player_attach "$wid" "$KOLO_WINE_RUN/picture" "$WINE_PID" "$KOLO_WINE_RUN/last.out"
eval "$(xdotool getwindowgeometry --shell "$wid")"
wx=$X wy=$Y
read -r sw sh < <(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }')

# in_place NAME LEFT TOP SCALE, or NAME fitted (into the whole screen): a few looks, as the texts tremble and the
# FPS line settles.
in_place() {
  local look
  for look in 1 2 3 4 5; do
    wine_shot "$PLAYER_SHOTS/$1-screen.png"
    player_asks in-place "$@" "$golden" 2>/dev/null && return 0
    sleep 1
  done
  player in-place "$@" "$golden"
}
golden=$KOLO_ROOT/tests/golden/title.png
player see title 40 title "no title screen"
in_place window "$wx" "$wy" 1
for key in f alt+Return; do
  wine_key "$wid" "$key"
  wait_geometry "$wid" "0,0,$sw,$sh" 10 || fail "$key: full screen is $X,$Y ${WIDTH}x$HEIGHT, display ${sw}x$sh"
  # The picture fitted into the whole screen, in whole pixels.
  in_place "full-$key" fitted
  wine_key "$wid" "$key"
  wait_geometry "$wid" "$wx,$wy,512,384" 10 || fail "$key again: the window is $X,$Y ${WIDTH}x$HEIGHT"
  in_place "window-$key" "$wx" "$wy" 1
done
wine_close "$wid" "$WINE_PID" kolo
trap - EXIT
echo "picture: at 1:1 in the window, full screen (${sw}x$sh) with F and Alt+Enter, and back"
