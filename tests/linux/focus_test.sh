#!/bin/bash
# The native kolo without the focus: while another window has it, the game
# stands still (no update; the box, lives, score and enemies unchanged) and
# goes on drawing; with the focus back it plays on. Without a window manager
# the test hands the focus over itself (XSetInputFocus through xdotool); once
# kolo is gone the focus falls back to the root, where keys follow the pointer
# as before.
source "$(dirname "$0")/../../tools/player/linux.sh"

linux_game focus
xmessage -geometry +900+700 "another window" &
other=$!
trap 'kill $other 2>/dev/null; linux_kill $LINUX_PID' EXIT
owid=$(linux_find_window xmessage 20) || fail "no other window to give the focus to"
# The focus that follows the pointer is not a window's own: the game's window
# takes it first, then the other window.
xdotool windowfocus --sync "$PLAYER_WID"
away() { xdotool windowfocus --sync "$owid"; }
back() { xdotool windowfocus --sync "$PLAYER_WID"; }
player_focus "another window focused" away back
echo "focus: the game stood still without the focus, drawing on, and went on with it"
