#!/bin/bash
# The native kolo (build/linux/bin/kolo) on the title screen, the same two
# figures as wine_title.sh gives for the Windows build under Wine:
#  - the time from the start of the program to its first presented frame,
#    from the log line the SDL layer writes then (glog stamps it when it is
#    written, to the microsecond);
#  - the CPU the process uses over 20 s of title screen, after 5 s to settle,
#    from its own accounting in /proc/PID/stat (user + system), and of it
#    the audio thread's (SDL's, from /proc/PID/task).
# Usage: tools/perf/linux_title.sh [PROGRAM]
# Runs on a private Xvfb in build/linux-perf unless KOLO_LINUX_RUN names a folder.
set -u
source "$(dirname "$0")/lib/linux_title_start.sh"
ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# The ticks of the process' threads whose name starts with SDLAudio.
audio_ticks() {
  cat /proc/"$1"/task/*/stat 2>/dev/null |
    awk '{ sub(/^[0-9]+ /, ""); if ($0 ~ /^\(SDLAudio/) { sub(/^\([^)]*\) /, ""); t += $12 + $13 } } END { print t + 0 }'
}

title_start "${1:-}"
sleep 5
before=$(cpu_ticks "$LINUX_PID")
audio_before=$(audio_ticks "$LINUX_PID")
sleep 20
after=$(cpu_ticks "$LINUX_PID")
audio_after=$(audio_ticks "$LINUX_PID")
load=$(cut -d' ' -f1-3 /proc/loadavg)
title_stop

# "I20261215 10:02:49.535315 ..." with the date of the log file's first line.
stamp=$(log_text | grep -m1 'SDL: first frame presented' | awk '{ print substr($1, 2, 8) " " $2 }')
[ -n "$stamp" ] || fail "no first frame in the log"
first=$(date -d "${stamp:0:4}-${stamp:4:2}-${stamp:6:2} ${stamp:9}" +%s.%N)
awk -v a="$started" -v b="$first" 'BEGIN { printf "first presented frame: %.2f s after the start\n", b - a }'
awk -v t=$((after - before)) -v a=$((audio_after - audio_before)) -v hz="$ticks" -v load="$load" 'BEGIN {
  printf "CPU over 20 s of title screen: %.2f s (%.2f %% of one core), of it the audio thread %.2f s; load average %s\n",
    t / hz, 100 * t / hz / 20, a / hz, load }'
log_text | grep -e 'SDL: x11' -e 'SDL: wayland' -e 'SDL: frame in shared memory' | sed 's/.*\] /video: /'
