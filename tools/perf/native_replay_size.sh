#!/bin/bash
# Replay figures: the size of a replay file per minute of play, for each of the
# soak's players (the bot and the random player move the pointer in nearly
# every update, the roamer from point to point as the end-to-end tests do), from
# the game's own log line when it keeps a replay; and the time recording adds to
# an update of the densest wave, with its allocations (the bench's counter).
# Usage: tools/perf/native_replay_size.sh [GAMES]   (needs the native and bench presets)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
games=${1:-10}
soak=$root/build/native/tests/soak/kolo_soak
bench=$root/build/bench/tests/kolo_bench
[ -x "$soak" ] || { echo "build the native preset first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "replay size per minute of play (60 updates a second), $games games each:"
for player in bot random roamer; do
  mkdir -p "$work/$player"
  "$soak" --games "$games" --seed 1 --player "$player" --quiet --log-dir "$work/$player" >/dev/null
  cat "$work/$player"/*.INFO.* | iconv -f CP932 -t UTF-8 | grep -o 'updates=[0-9]* .*([0-9]* ' |
    awk -v p="$player" '{ split($1, u, "="); n = $NF; sub(/\(/, "", n); updates += u[2]; bytes += n; games++ }
      END { printf "  %-7s %6.0f bytes a minute (%d games, %.1f minutes, %d bytes)\n", p,
            bytes / (updates / 3600), games, updates / 3600, bytes }'
done

if [ -x "$bench" ]; then
  echo "recording an update of the densest wave (230 enemies):"
  "$bench" --benchmark_filter=BM_ReplayRecording 2>/dev/null | grep BM_ReplayRecording
else
  echo "(build the bench preset for the time to record)"
fi
