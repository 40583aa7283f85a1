#!/bin/bash
# kolo.exe under Wine on the title screen, two figures:
#  - the time from the start of the program to its first presented frame, from
#    Wine's timestamped trace of the stretching blit (the clock of the trace is
#    the machine's uptime, read just before the start);
#  - the CPU the kolo process uses over 20 s of title screen, from its own
#    accounting in /proc/PID/stat (user + system), in a second run without
#    tracing. A loop that sleeps between frames shows a small share; one that
#    spins shows 100 %.
# Usage: tools/perf/wine_title.sh [EXE]   (default build/win64/kolo.exe)
# With KOLO_PERF_READY set, the file it names is created when the window of the
# second run is up, 5 s before its 20 s begin.
# Runs in its own Wine folder, build/wine-perf, unless KOLO_WINE_RUN names one.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
export KOLO_WINE_RUN=${KOLO_WINE_RUN:-$root/build/wine-perf}
source "$root/tools/player/wine.sh"

exe=${1:-$KOLO_WIN64/kolo.exe}
[ -f "$exe" ] || fail "$exe is missing: build the win64 preset"
trap wine_cleanup EXIT
wine_setup || fail "wine setup"
ticks=$(getconf CLK_TCK)

# cpu_ticks PID: user + system clock ticks of the process so far.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# Run 1: the first presented frame, 512 x 384 blitted onto the window.
trace=$KOLO_WINE_RUN/first_frame.trace
start=$(cut -d' ' -f1 /proc/uptime)
WINEDEBUG=+timestamp,+bitblt "$WINE_LOADER" "$exe" >"$trace" 2>&1 &
pid=$!
for _ in $(seq 300); do
  grep -q 'NtGdiStretchBlt src .* log=0,0 512x384' "$trace" && break
  sleep 0.1
done
wid=$(wine_find_window "$KOLO_TITLE" 10) && wine_key "$wid" alt+F4
wine_wait_exit "$pid" 20 || wine_kill "$pid"
first=$(grep -m1 'NtGdiStretchBlt src .* log=0,0 512x384' "$trace" | cut -d: -f1)
[ -n "$first" ] || fail "no presented frame in the trace"
awk -v a="$start" -v b="$first" 'BEGIN { printf "first presented frame: %.2f s after the start\n", b - a }'

# Run 2: CPU over 20 s of title screen, after 5 s to settle.
wine_start "$exe"
trap 'wine_kill $WINE_PID; wine_cleanup' EXIT
wid=$(wine_find_window "$KOLO_TITLE" 40) || fail "no kolo window"
# Another script that measures beside this one starts when this file appears.
[ -n "${KOLO_PERF_READY:-}" ] && touch "$KOLO_PERF_READY"
sleep 5
# The loader becomes the Windows process itself: its accounting is kolo's.
tr '\0' ' ' <"/proc/$WINE_PID/cmdline" | grep -q 'kolo' || fail "process $WINE_PID is not kolo"
before=$(cpu_ticks "$WINE_PID")
sleep 20
after=$(cpu_ticks "$WINE_PID")
load=$(cut -d' ' -f1-3 /proc/loadavg)
wine_key "$wid" alt+F4
wine_wait_exit "$WINE_PID" 20 || wine_kill "$WINE_PID"
trap wine_cleanup EXIT
awk -v t=$((after - before)) -v hz="$ticks" -v load="$load" 'BEGIN {
  printf "CPU over 20 s of title screen: %.2f s (%.1f %% of one core); load average %s\n", t / hz, 100 * t / hz / 20, load }'
