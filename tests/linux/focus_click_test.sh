#!/bin/bash
# On a desktop with a window manager (openbox, click to focus), another window
# in front of kolo's: the click on kolo's window that brings it to the front
# is a press for the game, as on Windows: it leaves the title.
# The test has a display of its own, since the other tests run without a
# window manager.
KOLO_LINUX_RUN=${KOLO_LINUX_RUN:-$(cd "$(dirname "$0")/../.." && pwd)/build/linux-run}/focus-click
rm -rf "$KOLO_LINUX_RUN"
source "$(dirname "$0")/../../tools/player/linux.sh"

exe=$KOLO_BIN/kolo
[ -x "$exe" ] || fail "$exe is missing: build the linux preset"
command -v openbox >/dev/null || fail "openbox is missing (make installs it)"

cleanup() {
  local p
  for p in $(jobs -p); do linux_kill "$p"; done
  linux_cleanup
}
trap cleanup EXIT
linux_setup || fail "no display"

# wait_for SECONDS COMMAND...: polls every 0.2 s.
wait_for() {
  local limit=$1 i; shift
  for ((i = 0; i < limit * 5; i++)); do "$@" && return 0; sleep 0.2; done
  return 1
}
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
active() { xdotool getactivewindow 2>/dev/null; }
# find_window REGEX SECONDS: a shown window so named, inside the manager's frame.
find_window() {
  local i id
  for ((i = 0; i < $2 * 5; i++)); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}

mkdir -p "$KOLO_LINUX_RUN/home"
HOME=$KOLO_LINUX_RUN/home XDG_CONFIG_HOME=$KOLO_LINUX_RUN/home openbox --sm-disable \
  >"$KOLO_LINUX_RUN/openbox.out" 2>&1 </dev/null &
wait_for 20 wm_running || fail "openbox did not start: $(cat "$KOLO_LINUX_RUN/openbox.out")"

linux_start "$exe"
wid=$(find_window '^tumblox 1\.0\(Z82 ver\.\)$' 30) || fail "no kolo window; its output: $(cat "$KOLO_LINUX_RUN/last.out")"
shots=$KOLO_LINUX_RUN/shots
player_attach "$wid" "$shots" "$LINUX_PID" "$KOLO_LINUX_RUN/last.out"
player see title 30 title "no title screen"
eval "$(xdotool getwindowgeometry --shell "$wid")"
kx=$X ky=$Y

# A window in front, over kolo's bottom right corner (away from the texts the
# screens are told by), with the focus.
xmessage -title front -geometry "240x160+$((kx + 380))+$((ky + 300))" 'in front' &
front=$(find_window '^front$' 20) || fail "the window in front did not appear"
is_front() { [ "$(active)" = "$front" ]; }
xdotool windowactivate "$front" 2>/dev/null
wait_for 10 is_front || fail "the other window has not the focus (active: $(active), kolo $wid, front $front)"
sleep 1
player see still-title 10 title "kolo left the title before the click"

# One click on the part of kolo's window that shows.
xdotool mousemove $((kx + 250)) $((ky + 120)) click 1
is_kolo() { [ "$(active)" = "$wid" ]; }
wait_for 10 is_kolo || fail "the click did not bring kolo to the front (active: $(active), kolo $wid)"
player see tutorial 20 tutorial "the click that brought kolo to the front was no press"
echo "focus_click: the click on kolo behind another window (openbox) left the title"
