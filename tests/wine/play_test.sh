#!/bin/bash
# Two whole games of kolo under Wine (KOLO_PLAY_GAMES), played as a new user would: the title,
# a click to the tutorial, a click into the game, then the pointer roams over
# the floor until the enemies have taken every life and "game over" shows; a
# click to the results, a click back to the title. The score shown at game
# over is the one stored; afterwards data.db holds exactly the new rows,
# the log shows every screen's entry, the title, the game and the results were
# heard, and Alt+F4 ends the program with exit code 0. Screenshots are kept in
# build/e2e (KOLO_E2E_SHOTS) for a person to look at. The last game's replay
# is left in $KOLO_WINE_REPLAY_DIR, when given, with the summary the game
# logged, for the score board's tests.
source "$(dirname "$0")/../../tools/player/wine.sh"

# A roaming game ends within about a minute of game time (the soak's roamer);
# the limit leaves room for a machine that runs the game at a third of its speed.
game_limit=180

# The program and the number of games may be given (the 32-bit archive's test plays one).
exe=${KOLO_PLAY_EXE:-$KOLO_WIN64/kolo.exe}
games=${KOLO_PLAY_GAMES:-2}
[ -f "$exe" ] || fail "$exe is missing: build the win64 preset"
shots=${KOLO_E2E_SHOTS:-$KOLO_ROOT/build/e2e}
rm -rf "$shots"
home=$(wine_appdata)/quillmoth/tumblox
db=$home/data.db
export PLAYER_DB=$db PLAYER_AUDIO=$KOLO_AUDIO PLAYER_AUDIO_FORMAT=f32
rm -rf "$home/logs"
log_text() { find "$home/logs" -type f -name '*INFO*' -exec cat {} + | iconv -f CP932 -t UTF-8; }
rows() { [ -f "$db" ] && sqlite3 -cmd ".timeout 5000" "$db" "SELECT count(*) FROM record_t" || echo 0; }
started=$(date +%s)
before=$(rows)

wine_start "$exe"
trap 'wine_kill $WINE_PID' EXIT
wid=$(wine_find_window "$KOLO_TITLE" 40) || fail "no kolo window"
player_attach "$wid" "$shots" "$WINE_PID" "$KOLO_WINE_RUN/last.out"

# audio_mark: bytes captured so far (the capture file only grows while kolo runs).
audio_mark() { stat -c %s "$KOLO_AUDIO" 2>/dev/null || echo 0; }

# The capture starts afresh when kolo opens the device: the first title's
# sound is all of it.
player see title-1 30 title "no title screen"
player game 1 0 "$game_limit"
for ((game = 2; game <= games; game++)); do player game "$game" "$(audio_mark)" "$game_limit"; done

wine_close "$wid" "$WINE_PID" kolo
trap - EXIT
[ "$WINE_EXIT" = 0 ] || fail "exit code $WINE_EXIT"

player check-after "$games" "$before" < <(log_text)
if [ -n "${KOLO_WINE_REPLAY_DIR:-}" ]; then
  # "リプレイを保存しました: ID-SCORE.kolorep updates=N score=S digest=D (B バイト)"
  kept=$(log_text | grep -o '[0-9]*-[0-9]*\.kolorep updates=[0-9]* score=[0-9]* digest=[0-9a-f]*' | tail -n 1)
  [ -n "$kept" ] || fail "the log names no kept replay"
  stored=$(sqlite3 "$db" "SELECT score FROM record_t ORDER BY id DESC LIMIT 1")
  [[ $kept == *" score=$stored "* ]] || fail "the replay kept as '$kept', the score stored is $stored"
  [ -f "$home/replays/${kept%% *}" ] || fail "no $home/replays/${kept%% *}: $(ls -A "$home/replays" 2>&1)"
  mkdir -p "$KOLO_WINE_REPLAY_DIR"
  cp "$home/replays/${kept%% *}" "$KOLO_WINE_REPLAY_DIR/game.kolorep"
  echo "${kept#* }" > "$KOLO_WINE_REPLAY_DIR/game.summary"
fi
echo "play: $(cat "$shots/summary")took $(($(date +%s) - started)) s; screenshots in $shots"
