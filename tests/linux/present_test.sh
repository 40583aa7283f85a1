#!/bin/bash
# What the native kolo's window shows is the frame the game drew, read back
# from the X server: at the picture's own size pixel for pixel; in full screen
# stretched by the nearest pixel to the largest size that fits, centred, with
# black bars; at its own size again after full screen. Each case runs on a
# display of its own size (bars beside the picture and above and below it),
# with the frame in memory shared with the X server, through the window's
# surface on a server without shared memory, and through a renderer
# SDL_RENDER_DRIVER picks.
# The window carries the game's icon (_NET_WM_ICON holds kolo.ico's image).
#
# The test copy of the program, kolo-frame-dump, writes the frame it has just
# presented when asked (SIGUSR1, with KOLO_PRESENT_DUMP naming the file) and
# stops itself, so the window holds that frame while the test takes it; SIGCONT
# lets it go on. Pictures are kept in build/linux-present.
root=$(cd "$(dirname "$0")/../.." && pwd)
export KOLO_LINUX_RUN=${KOLO_LINUX_RUN:-$root/build/linux-run}/present
mkdir -p "$KOLO_LINUX_RUN"
rm -f "$KOLO_LINUX_RUN/display"
source "$root/tools/player/linux.sh"
source "$KOLO_ROOT/tools/player/process.sh"
picture=$KOLO_ROOT/tests/common/picture.py

exe=$KOLO_BIN/kolo-frame-dump
[ -x "$exe" ] || fail "$exe is missing: build the linux preset"
shots=${KOLO_PRESENT_SHOTS:-$KOLO_ROOT/build/linux-present}
rm -rf "$shots"
mkdir -p "$shots"
dump=$KOLO_LINUX_RUN/frame.ppm
trap 'linux_kill ${LINUX_PID:-}; linux_cleanup' EXIT

stopped() { [ "$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null)" = T ]; }

# take NAME: asks for the next presented frame, waits for the game to stop
# with it, takes the window and keeps both as NAME-shown.png, NAME-drawn.ppm.
take() {
  rm -f "$dump"
  kill -USR1 "$LINUX_PID"
  wait_until 20 stopped "$LINUX_PID" || fail "$1: kolo did not stop after a frame (state $(awk '{ print $3 }' "/proc/$LINUX_PID/stat"))"
  [ -s "$dump" ] || fail "$1: no frame written to $dump"
  mv "$dump" "$shots/$1-drawn.ppm"
  import -window "$wid" "$shots/$1-shown.png" || fail "$1: no picture of the window"
  kill -CONT "$LINUX_PID"
}

# check HOW NAME: the picture taken against the frame (picture.py same|fitted).
check() {
  local out
  out=$(python3 "$picture" "$1" "$shots/$2-shown.png" "$shots/$2-drawn.ppm") ||
    fail "$2: the window does not show the frame drawn: $out (in $shots)"
}

# client_size WxH SECONDS: waits until the window has that size.
client_size() {
  local i
  for ((i = 0; i < $2 * 5; i++)); do
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    [ "${WIDTH}x$HEIGHT" = "$1" ] && return 0
    sleep 0.2
  done
  return 1
}

# One case: SCREEN (the display's size), the way the picture goes out
# ("shared", "surface" on a server without MIT-SHM, or a renderer's name for
# SDL_RENDER_DRIVER).
run_case() {
  local screen=$1 way=$2 name="$1-$2" display log
  export KOLO_SCREEN=$screen KOLO_XVFB_ARGS=
  [ "$way" = surface ] && KOLO_XVFB_ARGS="-extension MIT-SHM"
  linux_setup || fail "Xvfb"
  display=$(xwininfo -root | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
  rm -rf "$KOLO_HOME"
  if [ "$way" = shared ] || [ "$way" = surface ]; then
    linux_start env -u SDL_RENDER_DRIVER KOLO_PRESENT_DUMP="$dump" "$exe"
  else
    linux_start env SDL_RENDER_DRIVER="$way" KOLO_PRESENT_DUMP="$dump" "$exe"
  fi
  wid=$(linux_find_window "$KOLO_TITLE" 30) || fail "$name: no kolo window; its output: $(cat "$KOLO_LINUX_RUN/last.out")"
  client_size 512x384 10 || fail "$name: client area ${WIDTH}x$HEIGHT, not 512x384"
  if [ "$way" = shared ]; then
    local icon want
    icon=$(xprop -id "$wid" -notype -f _NET_WM_ICON 32c _NET_WM_ICON)
    want=$(python3 "$picture" icon "$KOLO_ROOT/src/platform/win32/kolo.ico") || fail "$want"
    [ "$icon" = "_NET_WM_ICON = $want" ] || fail "the window's icon is not kolo.ico's image: ${icon:0:200}"
  fi
  # The title's first frames are drawn while the window is mapped.
  sleep 1
  take "$name-window"
  check same "$name-window"

  linux_key "$wid" f
  client_size "$display" 20 || fail "$name: full screen is ${WIDTH}x$HEIGHT, not the display's $display"
  sleep 0.5
  take "$name-full"
  check fitted "$name-full"

  linux_key "$wid" f
  client_size 512x384 20 || fail "$name: back from full screen at ${WIDTH}x$HEIGHT, not 512x384"
  sleep 0.5
  take "$name-back"
  check same "$name-back"

  linux_key "$wid" alt+F4
  linux_wait_exit "$LINUX_PID" 20 || fail "$name: kolo did not exit after Alt+F4"
  [ "$LINUX_EXIT" = 0 ] || fail "$name: exit code $LINUX_EXIT"
  log=$(log_text)
  if [ "$way" = shared ]; then
    grep -q 'SDL: frame in shared memory' <<<"$log" || fail "$name: the frame is not shared: $(grep 'SDL: ' <<<"$log")"
  elif [ "$way" = surface ]; then
    grep -q 'SDL: x11, window surface' <<<"$log" || fail "$name: not through the window surface: $(grep 'SDL: x11' <<<"$log")"
    grep -q 'SDL: the X server has no MIT-SHM' <<<"$log" || fail "$name: MIT-SHM not missing: $(grep 'SDL: ' <<<"$log")"
  else
    grep -q "SDL: x11, renderer $way" <<<"$log" || fail "$name: not through the $way renderer: $(grep 'SDL: x11' <<<"$log")"
  fi
  if grep -q '^E' <<<"$log"; then fail "$name: errors logged: $(grep '^E' <<<"$log")"; fi
  linux_cleanup
  echo "$name: window, full screen ($display) and back as drawn"
}

run_case 1100x660 shared
run_case 1280x1024 shared
run_case 1100x660 surface
run_case 1100x660 software
