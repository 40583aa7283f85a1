#!/bin/bash
# The box follows the pointer in the native kolo, in the window and in full
# screen (the picture scaled, with bars): held over points of the picture, the
# pointer is where the game takes the cursor to be, and the box heads there.
source "$(dirname "$0")/harness.sh"
source "$KOLO_ROOT/tests/common/kolo_player.sh"

linux_game steering
player_steering "in the window"

read -r sw sh < <(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }')
linux_key "$PLAYER_WID" f
wait_geometry "$PLAYER_WID" "0,0,$sw,$sh" 10 || fail "F: full screen is $X,$Y ${WIDTH}x$HEIGHT, display ${sw}x$sh"
# shellcheck disable=SC2046
player_place $(awk -v w="$sw" -v h="$sh" 'BEGIN { s = w / 512 < h / 384 ? w / 512 : h / 384
  print (w - 512 * s) / 2, (h - 384 * s) / 2, s }')
player_steering "in full screen"
echo "steering: the box follows the pointer in the window and in full screen ($PLAYER_LEFT $PLAYER_TOP x$PLAYER_SCALE)"
