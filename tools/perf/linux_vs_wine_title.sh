#!/bin/bash
# The title-screen figures of the native kolo and of the Windows build under
# Wine, measured at the same time on the same machine, and their ratios. On
# this machine one program's CPU drifts by a fifth or more from one minute to
# the next, so the native run starts when Wine's window is up and their 20 s
# of title screen overlap; Wine's figures come from its own Xvfb and folder.
# Usage: tools/perf/linux_vs_wine_title.sh   (needs the linux and win64 presets built)
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
mkdir -p "$root/build/wine-perf"
ready=$root/build/wine-perf/ready
wine_report=$root/build/wine-perf/report
rm -f "$ready"
KOLO_PERF_READY=$ready "$here/wine_title.sh" >"$wine_report" 2>&1 &
wine_pid=$!
# Wine's first run (the traced start) and the second's start take 10-30 s.
for _ in $(seq 1200); do
  [ -e "$ready" ] && break
  kill -0 "$wine_pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -e "$ready" ]; then
  if kill "$wine_pid" 2>/dev/null; then
    echo "FAIL: Wine's title did not come up within 120 s" >&2
  else
    echo "FAIL: the Wine run ended before its title came up" >&2
  fi
  wait "$wine_pid"
  cat "$wine_report" >&2
  exit 1
fi
native=$("$here/linux_title.sh")
native_status=$?
wait "$wine_pid"
wine_status=$?
wine=$(cat "$wine_report")
[ "$native_status" = 0 ] || { echo "$native" >&2; exit 1; }
[ "$wine_status" = 0 ] || { echo "$wine" >&2; exit 1; }
echo "native: $native" | sed '2,$s/^/        /'
echo "wine:   $wine" | sed '2,$s/^/        /'
# figure TEXT PATTERN: the number after PATTERN.
figure() { sed -n "s/.*$2 \\([0-9.]*\\).*/\\1/p" <<<"$1" | head -n 1; }
awk -v nf="$(figure "$native" 'frame:')" -v wf="$(figure "$wine" 'frame:')" \
  -v nc="$(figure "$native" 'title screen:')" -v wc="$(figure "$wine" 'title screen:')" 'BEGIN {
  printf "native / wine: first frame %.2f, CPU %.2f\n", nf / wf, nc / wc }'
