#!/bin/bash
# Two builds of the native kolo on the title screen at the same time, each on
# a private Xvfb of its own, measured by linux_title.sh. On this
# machine one program's figure drifts by a fifth or more from one minute to
# the next; over the same 20 s side by side, the ratio of the two keeps to
# what each does itself.
# Usage: tools/perf/linux_title_before_after.sh PROGRAM_A PROGRAM_B [RUNS]
# (RUNS 3 by default; the folders build/linux-perf-a and -b hold their runs
# and reports.)
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
[ $# -ge 2 ] || { echo "usage: $0 PROGRAM_A PROGRAM_B [RUNS]" >&2; exit 2; }
a=$1
b=$2
runs=${3:-3}
# percent TEXT: the share of one core in a linux_title.sh report.
percent() { sed -n 's/.*title screen: [0-9.]* s (\([0-9.]*\) % of one core.*/\1/p' <<<"$1"; }
ratios=()
for run in $(seq "$runs"); do
  for side in a b; do
    mkdir -p "$root/build/linux-perf-$side"
    program=$a
    [ "$side" = b ] && program=$b
    KOLO_LINUX_RUN=$root/build/linux-perf-$side "$here/linux_title.sh" "$program" \
      >"$root/build/linux-perf-$side/report" 2>&1 &
  done
  wait
  ca=$(percent "$(cat "$root/build/linux-perf-a/report")")
  cb=$(percent "$(cat "$root/build/linux-perf-b/report")")
  [ -n "$ca" ] && [ -n "$cb" ] || { cat "$root/build/linux-perf-a/report" "$root/build/linux-perf-b/report" >&2; exit 1; }
  ratio=$(awk -v a="$ca" -v b="$cb" 'BEGIN { printf "%.2f", (a > 0 ? b / a : 0) }')
  ratios+=("$ratio")
  echo "run $run: A $ca %, B $cb % of one core over 20 s of title screen; B / A $ratio"
done
printf '%s\n' "${ratios[@]}" | awk '{ s += $1 } END { printf "B / A over %d runs: mean %.2f\n", NR, s / NR }'
echo "load average $(cut -d' ' -f1-3 /proc/loadavg)"
