#!/bin/bash
# Where the native kolo's CPU goes on the title screen: a 10 s `perf record`
# of the running process (after 5 s to settle), split by the library or
# kernel the samples fall in, then the busiest functions. The same run counts
# the instructions the process retired over those 10 s when the machine lets
# perf read the counter (a virtual machine often does not), a figure that
# other programs sharing the cores do not change.
# Usage: tools/perf/title_profile_native.sh [PROGRAM]
# Runs on a private Xvfb in build/linux-perf unless KOLO_LINUX_RUN names a folder.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
export KOLO_LINUX_RUN=${KOLO_LINUX_RUN:-$root/build/linux-perf}
source "$root/tests/linux/harness.sh"

exe=${1:-$KOLO_BIN/kolo}
[ -x "$exe" ] || fail "$exe is missing: build the linux preset"
command -v perf >/dev/null || fail "perf is missing (Debian's linux-perf)"
trap linux_cleanup EXIT
linux_setup || fail "Xvfb"
rm -rf "$KOLO_HOME"
data=$KOLO_LINUX_RUN/perf.data

linux_start "$exe"
trap 'linux_kill $LINUX_PID; linux_cleanup' EXIT
wid=$(linux_find_window "$KOLO_TITLE" 40) || fail "no kolo window"
sleep 5
perf record -q -F 4999 -g -o "$data" -p "$LINUX_PID" -- sleep 10 >/dev/null 2>&1 || fail "perf record failed"
counted=$(perf stat -x, -e instructions:u -p "$LINUX_PID" -- sleep 10 2>&1 | awk -F, '$3 ~ /instructions/ { print $1 }')
load=$(cut -d' ' -f1-3 /proc/loadavg)
linux_key "$wid" alt+F4
linux_wait_exit "$LINUX_PID" 20 || linux_kill "$LINUX_PID"
trap linux_cleanup EXIT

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
