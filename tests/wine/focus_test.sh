#!/bin/bash
# kolo.exe under Wine without the focus: while another window is active the
# game stands still (no update; the box, lives, score and enemies unchanged)
# and goes on drawing; active again, it plays on. The other window is
# stackle's, which Wine makes active when it shows it (moved aside, off the
# game's picture); closing it makes the game's window active again.
source "$(dirname "$0")/../../tools/player/wine.sh"

wine_game focus
kolo=$WINE_PID
away() {
  wine_start "$KOLO_WIN64/stackle.exe"
  other=$WINE_PID
  trap 'wine_kill $other; wine_kill $kolo' EXIT
  owid=$(wine_find_window stackle 30) || fail "no stackle window to take the focus"
  xdotool windowmove --sync "$owid" 720 100
}
back() {
  wine_close "$owid" "$other" stackle
  trap 'wine_kill $kolo' EXIT
}
player_focus "stackle's window active" away back
echo "focus: the game stood still while another window was active, drawing on, and went on after"
