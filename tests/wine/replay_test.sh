#!/bin/bash
# The game linux.play kept, replayed by the Windows build: the file given as
# kolo.exe's one argument (what dropping it on the program does) is shown in a
# window while another kolo.exe runs (a replay is not the running copy), the
# program ends by itself with exit code 0, and its log ends the replay with the
# summary the Linux game logged: the same updates, score and digest of the
# world. The data folder is left as it was, its log files aside.
source "$(dirname "$0")/../../tools/player/wine.sh"

exe=$KOLO_WIN64/kolo.exe
game=$KOLO_REPLAY_DIR/game.kolorep
[ -f "$exe" ] || fail "$exe is missing: build the win64 preset"
[ -f "$game" ] || fail "$game is missing: linux.play keeps it"
expected=$(cat "$KOLO_REPLAY_DIR/game.summary")
updates=$(grep -o 'updates=[0-9]*' <<<"$expected" | cut -d= -f2)
home=$(wine_appdata)/quillmoth/tumblox
rm -f "$home"/logs/replay.*

# The copy a player has open, holding the mutex.
wine_start "$exe"
player=$WINE_PID
trap 'wine_kill $player; wine_kill ${WINE_PID:-}' EXIT
wine_find_window "$KOLO_TITLE" 40 >/dev/null || fail "no kolo window"
before=$(cd "$home" && find . -path ./logs -prune -o -type f -printf '%p %s %T@\n' | sort)

started=$(date +%s)
wine_start "$exe" "Z:${game//\//\\}"
# 60 updates a second, with room for a machine three times slower, and Wine's start.
limit=$((updates / 20 + 90))
wine_wait_exit "$WINE_PID" "$limit" || fail "the replay of $updates updates still runs after $limit s; windows: $(wine_windows)"
[ "$WINE_EXIT" = 0 ] || fail "the replay ended with exit code $WINE_EXIT"
took=$(($(date +%s) - started))
log=$(cat "$home"/logs/replay.*.log.INFO.* 2>/dev/null | iconv -f CP932 -t UTF-8 | tr -d '\r')
got=$(grep 'リプレイ終了: ' <<<"$log" | grep -o 'updates=.*')
[ "$got" = "$expected" ] || fail "the replay ended with '${got:-nothing}', the Linux game with '$expected'; log: $(tail -n 5 <<<"$log")"
if grep -q '^E' <<<"$log"; then fail "errors logged: $(grep '^E' <<<"$log")"; fi
[ "$took" -ge $((updates / 60 - 2)) ] || fail "a replay of $updates updates took $took s: not 60 updates a second"

after=$(cd "$home" && find . -path ./logs -prune -o -type f -printf '%p %s %T@\n' | sort)
[ "$before" = "$after" ] || fail "the replay changed the data folder: $(diff <(echo "$before") <(echo "$after"))"
kill -0 "$player" 2>/dev/null || fail "the player's kolo.exe ended during the replay"
wine_kill "$player"
trap - EXIT
echo "replay under Wine: $got in $took s, beside a running kolo.exe"
