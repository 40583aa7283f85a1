#!/bin/bash
# `kolo --replay FILE` on Linux: the game linux.play kept is shown again in a
# window while another kolo runs (a replay is not the running copy), ends by
# itself with exit code 0 and the summary the game logged, and stores nothing.
# Files that are no replay, or a damaged one, are refused with exit code 4 and
# a line on standard error that says why.
source "$(dirname "$0")/../../tools/player/linux.sh"

exe=$KOLO_BIN/kolo
game=$KOLO_REPLAY_DIR/game.kolorep
[ -x "$exe" ] || fail "$exe is missing: build the linux preset"
[ -f "$game" ] || fail "$game is missing: linux.play keeps it"
expected=$(cat "$KOLO_REPLAY_DIR/game.summary")
updates=$(grep -o 'updates=[0-9]*' <<<"$expected" | cut -d= -f2)
work=$KOLO_LINUX_RUN/replay
rm -rf "$work" "$KOLO_HOME"
mkdir -p "$work"

# refused FILE TEXT: kolo --replay FILE ends at once with exit code 4, TEXT on standard error.
refused() {
  local out code
  out=$(env XDG_DATA_HOME="$KOLO_DATA" timeout 30 "$exe" --replay "$1" 2>&1)
  code=$?
  [ "$code" = 4 ] || fail "$1: exit code $code, not 4; output: $out"
  grep -qF "$2" <<<"$out" || fail "$1: '$2' not said; output: $out"
}
head -c 100 "$game" > "$work/cut.kolorep"
python3 -c 'import sys; b = bytearray(open(sys.argv[1], "rb").read()); b[300] ^= 0x55; open(sys.argv[2], "wb").write(b)' \
  "$game" "$work/damaged.kolorep"
refused "$work/cut.kolorep" "リプレイファイルが途中で切れています"
refused "$work/damaged.kolorep" "リプレイファイルが壊れています"
refused "$exe" "リプレイファイルではありません"
refused "$work/none.kolorep" "リプレイファイルを読めません"
[ ! -e "$KOLO_HOME" ] || fail "a refused replay made the data folder: $(ls -A "$KOLO_HOME")"

# The copy a player has open, holding the lock.
linux_start "$exe"
player=$LINUX_PID
trap 'linux_kill $player; linux_kill ${LINUX_PID:-}' EXIT
linux_find_window "$KOLO_TITLE" 30 >/dev/null || fail "no kolo window: $(cat "$KOLO_LINUX_RUN/last.out")"
before=$(cd "$KOLO_HOME" && find . -path ./logs -prune -o -type f -printf '%p %s %T@\n' | sort)

started=$(date +%s)
env XDG_DATA_HOME="$KOLO_DATA" SDL_AUDIODRIVER=dummy "$exe" --replay "$game" >"$work/replay.out" 2>&1 </dev/null &
LINUX_PID=$!
# 60 updates a second, with room for a machine three times slower.
limit=$((updates / 20 + 60))
linux_wait_exit "$LINUX_PID" "$limit" || fail "the replay of $updates updates still runs after $limit s; output: $(tail -n 5 "$work/replay.out")"
[ "$LINUX_EXIT" = 0 ] || fail "the replay ended with exit code $LINUX_EXIT: $(tail -n 5 "$work/replay.out")"
took=$(($(date +%s) - started))
[ "$took" -ge $((updates / 60 - 2)) ] || fail "a replay of $updates updates took $took s: not 60 updates a second"
got=$(grep 'リプレイ終了: ' "$work/replay.out" | grep -o 'updates=.*')
[ "$got" = "$expected" ] || fail "the replay ended with '$got', the game with '$expected'"
if grep -q '^E' "$work/replay.out"; then fail "errors logged: $(grep '^E' "$work/replay.out")"; fi

after=$(cd "$KOLO_HOME" && find . -path ./logs -prune -o -type f -printf '%p %s %T@\n' | sort)
[ "$before" = "$after" ] || fail "the replay changed the data folder: $(diff <(echo "$before") <(echo "$after"))"
kill -0 "$player" 2>/dev/null || fail "the player's kolo ended during the replay"
linux_kill "$player"
trap - EXIT
echo "replay: $got in $took s, beside a running kolo; 4 bad files refused"
