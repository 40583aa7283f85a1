#!/bin/bash
# Runs Windows programs under Wine for the integration tests: the win64 build
# under the 64-bit loader; with KOLO_WINE_BITS=32 the win32 build under
# Debian's i386 loader (wine32:i386) in a 32-bit prefix of its own.
#
# One run shares a prefix, a HOME and an X display, kept under $KOLO_WINE_RUN
# (default build/wine-run). `wine.sh setup` makes them once, before any test
# (never from parallel tests); `wine.sh cleanup` stops everything it started.
# Tests source this file and use the wine_* functions below.
set -u

KOLO_ROOT=${KOLO_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
source "$KOLO_ROOT/tools/player/process.sh"
KOLO_WINE_RUN=${KOLO_WINE_RUN:-$KOLO_ROOT/build/wine-run}
# The folder of the Windows programs under test (the win32 build's for 32 bits).
KOLO_WIN64=${KOLO_WIN64:-$KOLO_ROOT/build/win64}
if [ "${KOLO_WINE_BITS:-64}" = 32 ]; then
  WINE_LOADER=${WINE_LOADER:-/usr/lib/wine/wine}
  export WINEARCH=win32
else
  WINE_LOADER=${WINE_LOADER:-/usr/lib/wine/wine64}
  export WINEARCH=win64
fi
# The 64-bit server serves the 32-bit loader's prefix too.
WINESERVER_BIN=${WINESERVER_BIN:-/usr/lib/wine/wineserver64}

export WINEPREFIX=$KOLO_WINE_RUN/prefix
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="
export HOME=$KOLO_WINE_RUN/home
export WINESERVER=$WINESERVER_BIN
# What the programs play goes to this file (raw, as the mixer delivers it).
KOLO_AUDIO=$KOLO_WINE_RUN/audio.raw

# The display: the caller's when it gave one to the harness, else our Xvfb.
if [ -f "$KOLO_WINE_RUN/display" ]; then
  export DISPLAY=$(cat "$KOLO_WINE_RUN/display")
fi

# wine_loader_runs: the loader starts here. The 32-bit one needs a kernel that
# runs 32-bit x86 programs (IA32 emulation); one built without it refuses with
# "Exec format error", and then the 32-bit tests end as skipped (exit code 77)
# with the reason. A loader that is missing or fails otherwise fails the test.
WINE_SKIPPED=77
wine_loader_runs() {
  local out
  [ -x "$WINE_LOADER" ] || fail "no Wine loader $WINE_LOADER: run make deps"
  out=$("$WINE_LOADER" --version 2>&1) && return 0
  if [ "$WINEARCH" = win32 ] && grep -qi 'exec format error' <<<"$out"; then
    echo "SKIPPED: this kernel runs no 32-bit x86 programs ($WINE_LOADER: $out)" >&2
    exit "$WINE_SKIPPED"
  fi
  fail "$WINE_LOADER --version failed: $out"
}

wine_setup() {
  # A setup run again (ctest --repeat repeats the fixture too) starts afresh:
  # the earlier display and server would otherwise be left behind or waited for.
  wine_cleanup
  mkdir -p "$KOLO_WINE_RUN" "$HOME"
  printf 'pcm.!default { type file slave.pcm "null" file "%s" format "raw" }\n' "$KOLO_AUDIO" > "$HOME/.asoundrc"
  if [ -z "${KOLO_DISPLAY:-}" ]; then
    # Xvfb takes a free display number itself (others run theirs beside it) and
    # writes it once it accepts connections.
    local n="" _
    rm -f "$KOLO_WINE_RUN/xvfb.display"
    # -noreset: as in tools/player/linux.sh (a program that connects while
    # the server starts over after its last client would be hung up on).
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$KOLO_WINE_RUN/xvfb.display" \
      >"$KOLO_WINE_RUN/xvfb.log" 2>&1 &
    echo $! > "$KOLO_WINE_RUN/xvfb.pid"
    for _ in $(seq 300); do n=$(cat "$KOLO_WINE_RUN/xvfb.display"); [ -n "$n" ] && break; sleep 0.1; done
    [ -n "$n" ] || { echo "FAIL: no Xvfb within 30 s: $(cat "$KOLO_WINE_RUN/xvfb.log")" >&2; return 1; }
    export DISPLAY=":$n"
  else
    export DISPLAY=$KOLO_DISPLAY
  fi
  echo "$DISPLAY" > "$KOLO_WINE_RUN/display"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$WINE_LOADER" wineboot -i >"$KOLO_WINE_RUN/wineboot.log" 2>&1 || return 1
  fi
  "$WINESERVER_BIN" -w
  # A persistent server keeps each program's start fast. It must not hold the
  # caller's output open (CTest waits for it to close).
  "$WINESERVER_BIN" -p >/dev/null 2>&1 </dev/null
}

wine_cleanup() {
  "$WINESERVER_BIN" -k 2>/dev/null
  if [ -f "$KOLO_WINE_RUN/xvfb.pid" ]; then
    kill "$(cat "$KOLO_WINE_RUN/xvfb.pid")" 2>/dev/null
    rm -f "$KOLO_WINE_RUN/xvfb.pid"
  fi
  rm -f "$KOLO_WINE_RUN/display"
}

# The Windows user's application-data folder, as a Unix path.
wine_appdata() {
  echo "$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming"
}

# wine_user_prefix USER LOCALE: moves this shell to a prefix of its own for the
# Windows user USER (any name: the profile folder is C:\users\USER), made on
# first use, and to LOCALE, which sets Wine's ANSI code page (C.UTF-8: 1252,
# ja_JP.UTF-8: 932). Sets WINE_USER_APPDATA to the user's application-data
# folder (a Unix path). wine_user_prefix_end stops the prefix's server: call it
# before switching to another locale, and when done.
wine_user_prefix() {
  local user=$1 locale=$2 tag
  tag=$(printf %s "$user" | od -An -tx1 | tr -d ' \n')
  export USER=$user LANG=$locale LC_ALL=$locale
  export WINEPREFIX=$KOLO_WINE_RUN/prefix-user-$tag
  WINE_USER_PREFIX=$WINEPREFIX
  WINE_USER_APPDATA=$WINEPREFIX/drive_c/users/$user/AppData/Roaming
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$WINE_LOADER" wineboot -i >"$KOLO_WINE_RUN/wineboot-$tag.log" 2>&1 || return 1
    "$WINESERVER_BIN" -w
  fi
  [ -d "$WINE_USER_APPDATA" ] || { echo "no folder $WINE_USER_APPDATA in the prefix" >&2; return 1; }
  "$WINESERVER_BIN" -p >/dev/null 2>&1 </dev/null
}
wine_user_prefix_end() {
  [ "${WINE_USER_PREFIX:-}" = "$WINEPREFIX" ] || return 0  # never the shared prefix's server
  "$WINESERVER_BIN" -k 2>/dev/null
  "$WINESERVER_BIN" -w 2>/dev/null
  return 0
}

# wine_start EXE [ARGS...]: starts a program in the background; sets WINE_PID.
wine_start() {
  "$WINE_LOADER" "$@" >"$KOLO_WINE_RUN/last.out" 2>&1 &
  WINE_PID=$!
}

# wine_wait_exit PID SECONDS: waits for the program to end and sets WINE_EXIT
# to its exit code (call it in the shell that started the program, not in a
# command substitution). Returns 1 when it still runs after SECONDS.
wine_wait_exit() {
  process_wait_exit "$@" || return 1
  WINE_EXIT=$PROCESS_EXIT
}

# wine_find_window NAME [SECONDS]: prints the X window id of a visible window
# whose title is NAME, waiting for it to appear; when none does, says on
# standard error which windows are shown instead.
wine_find_window() {
  local name=$1 limit=${2:-20} end id
  end=$((SECONDS + limit))
  while :; do
    id=$(xdotool search --onlyvisible --name "^$name\$" 2>/dev/null | head -n 1)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    [ "$SECONDS" -lt "$end" ] || break
    sleep 0.1
  done
  echo "no window '$name' within $limit s; shown: $(wine_windows); Windows programs running: $(wine_programs)" >&2
  return 1
}
# wine_programs: the names of the Windows programs running, for messages.
wine_programs() {
  ps -eo args= | grep -o '^[^ []*\.exe' | sed 's/.*[\\/]//' | sort | uniq -c | awk '{ printf "%s%s", sep, $2 ($1 > 1 ? " x" $1 : ""); sep = ", " }'
}
# wine_windows: the titles of the visible windows, for messages.
wine_windows() {
  local w names=""
  for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do
    names+="'$(xdotool getwindowname "$w" 2>/dev/null)' "
  done
  echo "${names:-none}"
}

# wine_next_window NAME OLD [SECONDS]: like wine_find_window, for the window that
# follows the window OLD of the same name (a second message box): waits until
# OLD is gone, since keys would go to it while it still lies on top.
wine_next_window() {
  local name=$1 old=$2 limit=${3:-20} i ids
  for ((i = 0; i < limit * 10; i++)); do
    ids=$(xdotool search --onlyvisible --name "^$name\$" 2>/dev/null)
    if [ -n "$ids" ] && ! grep -qx "$old" <<<"$ids"; then head -n 1 <<<"$ids"; return 0; fi
    sleep 0.1
  done
  return 1
}

# wine_key WID KEY...: types keys into a window. Without a window manager the
# keyboard follows the pointer, so the pointer moves onto the window first.
wine_key() {
  local wid=$1; shift
  wine_point "$wid" && xdotool key "$@"
}

# wine_close WID PID WHAT: closes a program's window with Alt+F4 and waits for
# the program to end, leaving its exit code in WINE_EXIT (call it in the shell
# that started the program). The failure says whether the window was still up.
wine_close() {
  wine_key "$1" alt+F4
  wine_wait_exit "$2" 30 && return 0
  xdotool search --onlyvisible --name . 2>/dev/null | grep -qx "$1" &&
    fail "$3 did not exit after Alt+F4: its window is still shown"
  fail "$3 did not exit within 30 s after Alt+F4: its window is gone"
}

# wine_point WID: moves the pointer into the window. The display's focus stays
# PointerRoot (never set it to a window: once that window is gone, keys would
# go nowhere), so the keyboard goes to the window under the pointer.
wine_point() {
  xdotool mousemove --window "$1" 5 5 && sleep 0.2
}

# wine_keydown WID KEY / wine_keyup KEY: holds a key down in a window / lets go.
wine_keydown() { wine_point "$1" && xdotool keydown "$2"; }
wine_keyup() { xdotool keyup "$1"; }

# wine_shot FILE: screenshot of the whole display.
wine_shot() { import -window root "$1"; }

# wine_pixel FILE X Y: prints the pixel's colour as "r,g,b".
wine_pixel() {
  convert "$1" -format '%[fx:int(255*p{'"$2"','"$3"'}.r)],%[fx:int(255*p{'"$2"','"$3"'}.g)],%[fx:int(255*p{'"$2"','"$3"'}.b)]' info:
}

# wine_kill PID: ends a program that is still running, and the game programs
# it started: a program that cmd started is no Unix child of the loader, and
# left running it would lie over the next test's window.
wine_kill() {
  kill "$1" 2>/dev/null
  wait "$1" 2>/dev/null
  # Only this prefix's: the other loader's tests may be playing beside us.
  local pid
  for pid in $(pgrep -f '(^|[\\/])(kolo|stackle)\.exe( |$)'); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && kill "$pid" 2>/dev/null
  done
  return 0
}

KOLO_TITLE='tumblox 1\.0\(Z82 ver\.\)'

# kolo_run_and_close LABEL [PROGRAM ARGS...]: starts kolo (by default
# $KOLO_WIN64/kolo.exe), lets it run for a second, closes its window with
# Alt+F4 and checks that it ends with exit code 0.
# Unpacks the player's archive of a build (win64 or win32) into a fresh folder,
# with nothing of the build tree beside it, named by $folder.
unpack_dist() {
    local archive=$KOLO_ROOT/dist/kolo-${KOLO_VERSION:?}-$1.zip
    [ -f "$archive" ] || fail "$archive is missing: run make dist"
    folder=$KOLO_WINE_RUN/unpacked
    rm -rf "$folder"
    mkdir -p "$folder"
    unzip -q "$archive" -d "$folder" || fail "cannot unpack $archive"
}

kolo_run_and_close() {
  local label=$1 wid; shift
  [ $# -gt 0 ] || set -- "$KOLO_WIN64/kolo.exe"
  wine_start "$@"
  trap 'wine_kill $WINE_PID' EXIT
  wid=$(wine_find_window "$KOLO_TITLE" 40) || fail "no kolo window ($label)"
  sleep 1
  wine_close "$wid" "$WINE_PID" "kolo ($label)"
  trap - EXIT
  [ "$WINE_EXIT" = 0 ] || fail "exit code $WINE_EXIT ($label)"
}

# wine_game NAME: starts kolo.exe with the state it writes for tests
# (PLAYER_STATE), attaches the shared player (shots in $KOLO_WINE_RUN/NAME)
# and plays from the title into the game.
wine_game() {
  local wid
  export PLAYER_STATE=$KOLO_WINE_RUN/$1.state
  rm -f "$PLAYER_STATE"
  KOLO_TEST_STATE="Z:${PLAYER_STATE//\//\\}" wine_start "$KOLO_WIN64/kolo.exe"
  trap 'wine_kill $WINE_PID' EXIT
  wid=$(wine_find_window "$KOLO_TITLE" 40) || fail "no kolo window"
  player_attach "$wid" "$KOLO_WINE_RUN/$1" "$WINE_PID" "$KOLO_WINE_RUN/last.out"
  player see title 40 title "no title screen"
  player enter-game
}

# fail MESSAGE: ends a test with a message.
fail() { echo "FAIL: $*" >&2; exit 1; }

# wine_play EXE: runs a program in the foreground for a person to use, on the
# caller's display when KOLO_DISPLAY names one, with the machine's sound when it
# has a sound card; everything started for it is stopped when it ends.
wine_play() {
  local real_home=$HOME
  trap wine_cleanup EXIT INT TERM
  wine_setup || return 1
  if grep -qs '[0-9]' /proc/asound/cards; then export HOME=$real_home; fi
  echo "Starting $1 on display $DISPLAY"
  "$WINE_LOADER" "$1"
}

# Every 32-bit test ends at once, as skipped, where the loader cannot run.
[ "$WINEARCH" = win32 ] && wine_loader_runs

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  case "${1:-}" in
    setup) wine_setup ;;
    cleanup) wine_cleanup ;;
    play) wine_play "$2" ;;
    *) echo "usage: wine.sh setup|cleanup|play EXE" >&2; exit 2 ;;
  esac
fi
