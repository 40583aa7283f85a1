#!/bin/bash
# Where the native kolo's CPU goes on the title screen: a 10 s `perf record`
# of the running process (after 5 s to settle), split by the library or
# kernel the samples fall in, then the busiest functions. The same run counts
# the instructions the process retired over those 10 s when the machine lets
# perf read the counter (a virtual machine often does not), a figure that
# other programs sharing the cores do not change.
# Usage: tools/perf/linux_title_profile.sh [PROGRAM]
# Runs on a private Xvfb in build/linux-perf unless KOLO_LINUX_RUN names a folder.
set -u
source "$(dirname "$0")/lib/linux_title_start.sh"
command -v perf >/dev/null || fail "perf is missing (Debian's linux-perf)"
data=$KOLO_LINUX_RUN/perf.data

title_start "${1:-}"
sleep 5
perf record -q -F 4999 -g -o "$data" -p "$LINUX_PID" -- sleep 10 >/dev/null 2>&1 || fail "perf record failed"
counted=$(perf stat -x, -e instructions:u -p "$LINUX_PID" -- sleep 10 2>&1 | awk -F, '$3 ~ /instructions/ { print $1 }')
load=$(cut -d' ' -f1-3 /proc/loadavg)
title_stop

echo "load average $load"
case $counted in
  '' | '<not supported>' | '<not counted>') echo "instructions (user) over 10 s: not countable here" ;;
  *) echo "instructions (user) over 10 s: $counted" ;;
esac
samples=$(perf script -i "$data" -F tid 2>/dev/null | wc -l)
awk -v n="$samples" 'BEGIN { printf "samples: %d at 4999 a second, %.2f s of CPU over 10 s (%.1f %% of one core)\n", n, n / 4999, n / 4999 * 10 }'
echo "samples by thread:"
perf report -i "$data" --no-children --sort comm --stdio -g none 2>/dev/null | grep '%' | head -n 4
echo "samples by object:"
perf report -i "$data" --no-children --sort dso --stdio -g none 2>/dev/null | grep '%' | head -n 12
echo "busiest functions:"
perf report -i "$data" --no-children --sort dso,symbol --stdio -g none 2>/dev/null | grep '%' | head -n 15
