#!/bin/bash
# The title-screen figures of the native kolo and of the Windows build under
# Wine, one right after the other on the same machine, and their ratios.
# Usage: tools/perf/title_native_vs_wine.sh   (needs the linux and win64 presets built)
set -u
here=$(cd "$(dirname "$0")" && pwd)
native=$("$here/title_figures_native.sh") || { echo "$native" >&2; exit 1; }
wine=$("$here/title_figures.sh") || { echo "$wine" >&2; exit 1; }
echo "native: $native" | sed '2,$s/^/        /'
echo "wine:   $wine" | sed '2,$s/^/        /'
# figure TEXT PATTERN: the number after PATTERN.
figure() { sed -n "s/.*$2 \\([0-9.]*\\).*/\\1/p" <<<"$1" | head -n 1; }
awk -v nf="$(figure "$native" 'frame:')" -v wf="$(figure "$wine" 'frame:')" \
  -v nc="$(figure "$native" 'title screen:')" -v wc="$(figure "$wine" 'title screen:')" 'BEGIN {
  printf "native / wine: first frame %.2f, CPU %.2f\n", nf / wf, nc / wc }'
