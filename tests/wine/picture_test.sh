#!/bin/bash
# kolo.exe's picture under Wine where it belongs, read back from the X server:
# the whole 512 x 384 title at 1:1 in the window's client area; in full
# screen (F, and Alt+Enter) scaled with its shape kept, centred between black
# bars; back in the window, at 1:1 again.
source "$(dirname "$0")/harness.sh"
source "$KOLO_ROOT/tests/common/kolo_player.sh"

exe=$KOLO_WIN64/kolo.exe
[ -f "$exe" ] || fail "$exe is missing: build the win64 preset"
wine_start "$exe"
trap 'wine_kill $WINE_PID' EXIT
wid=$(wine_find_window "$KOLO_TITLE" 40) || fail "no kolo window"
player_attach "$wid" "$KOLO_WINE_RUN/picture" "$WINE_PID" "$KOLO_WINE_RUN/last.out"
eval "$(xdotool getwindowgeometry --shell "$wid")"
wx=$X wy=$Y
read -r sw sh < <(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }')
read -r fl ft fs < <(awk -v w="$sw" -v h="$sh" 'BEGIN { s = w / 512 < h / 384 ? w / 512 : h / 384
  print (w - 512 * s) / 2, (h - 384 * s) / 2, s }')

# in_place NAME LEFT TOP SCALE: a few looks, as the texts tremble and the
# FPS line settles.
in_place() {
  local look
  for look in 1 2 3 4 5; do
    wine_shot "$PLAYER_SHOTS/$1-screen.png"
    (picture_in_place "$@") 2>/dev/null && return 0
    sleep 1
  done
  picture_in_place "$@"
}
player_seen title 40 title_shown "no title screen"
in_place window "$wx" "$wy" 1
for key in f alt+Return; do
  wine_key "$wid" "$key"
  wait_geometry "$wid" "0,0,$sw,$sh" 10 || fail "$key: full screen is $X,$Y ${WIDTH}x$HEIGHT, display ${sw}x$sh"
  in_place "full-$key" "$fl" "$ft" "$fs"
  wine_key "$wid" "$key"
  wait_geometry "$wid" "$wx,$wy,512,384" 10 || fail "$key again: the window is $X,$Y ${WIDTH}x$HEIGHT"
  in_place "window-$key" "$wx" "$wy" 1
done
wine_close "$wid" "$WINE_PID" kolo
trap - EXIT
echo "picture: at 1:1 in the window, full screen at ($fl, $ft) x$fs with F and Alt+Enter, and back"
