#!/bin/bash
# The densest wave (scene 2 of `make bench`) in the Linux program's own frame
# loop, window and presentation, on a private Xvfb: the frame rate the game
# shows over about SECONDS (default 10) of it, which should read FPS:60.00 on an
# idle machine, and the CPU used meanwhile. Builds the bench of the linux
# preset first.
# Usage: tools/perf/linux_densest_wave.sh [SECONDS]
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
export KOLO_LINUX_RUN=${KOLO_LINUX_RUN:-$root/build/linux-perf}
source "$root/tools/player/linux.sh"

cmake --build "$KOLO_LINUX" --target kolo_frames_bench >/dev/null || fail "build the linux preset first"
trap linux_cleanup EXIT
linux_setup || fail "Xvfb"
rm -rf "$KOLO_HOME"
XDG_DATA_HOME=$KOLO_DATA SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$KOLO_AUDIO \
  "$KOLO_BIN/kolo_frames_bench" "${1:-10}" 2>"$KOLO_LINUX_RUN/last.out" || fail "$(tail -n 3 "$KOLO_LINUX_RUN/last.out")"
echo "load average $(cut -d' ' -f1-3 /proc/loadavg)"
