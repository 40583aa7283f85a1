#!/bin/bash
# The box follows the pointer in kolo.exe under Wine, with the window away
# from the screen's corner and in full screen (the picture scaled, with bars):
# held over points of the picture, the pointer is where the game takes the
# cursor to be, and the box heads there.
source "$(dirname "$0")/../../tools/player/wine.sh"

wine_game steering
eval "$(xdotool getwindowgeometry --shell "$PLAYER_WID")"
[ "$X" -gt 0 ] && [ "$Y" -gt 0 ] || fail "the window stands in the screen's corner ($X, $Y)"
player steering "in the window at ($X, $Y)"

read -r sw sh < <(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }')
wine_key "$PLAYER_WID" f
wait_geometry "$PLAYER_WID" "0,0,$sw,$sh" 10 || fail "F: full screen is $X,$Y ${WIDTH}x$HEIGHT, display ${sw}x$sh"
player steering "in full screen"
echo "steering: the box follows the pointer in the window and in full screen (${sw}x$sh)"
