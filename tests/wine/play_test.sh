#!/bin/bash
# Two whole games of kolo under Wine, played as a new user would: the title,
# a click to the tutorial, a click into the game, then the pointer roams over
# the floor until the enemies have taken every life and "game over" shows; a
# click to the results, a click back to the title. The score shown at game
# over is the one stored; afterwards data.db holds exactly the two new rows,
# the log shows every screen's entry, the title, the game and the results were
# heard, and Alt+F4 ends the program with exit code 0. Screenshots are kept in
# build/e2e for a person to look at.
source "$(dirname "$0")/harness.sh"
source "$KOLO_ROOT/tests/common/kolo_player.sh"

# A roaming game ends within about a minute of game time (the soak's roamer);
# the limit leaves room for a machine that runs the game at a third of its speed.
GAME_LIMIT=180

exe=$KOLO_WIN64/kolo.exe
[ -f "$exe" ] || fail "$exe is missing: build the win64 preset"
shots=${KOLO_E2E_SHOTS:-$KOLO_ROOT/build/e2e}
rm -rf "$shots"
home=$(wine_appdata)/quillmoth/tumblox
db=$home/data.db
rm -rf "$home/logs"
log_text() { find "$home/logs" -type f -name '*INFO*' -exec cat {} + | iconv -f CP932 -t UTF-8; }
rows() { [ -f "$db" ] && sqlite3 -cmd ".timeout 5000" "$db" "SELECT count(*) FROM record_t" || echo 0; }
started=$(date +%s)
before=$(rows)

wine_start "$exe"
trap 'wine_kill $WINE_PID' EXIT
wid=$(wine_find_window "$KOLO_TITLE" 40) || fail "no kolo window"
player_attach "$wid" "$shots"

# audio_mark: bytes captured so far (the capture file only grows while kolo runs).
audio_mark() { stat -c %s "$KOLO_AUDIO" 2>/dev/null || echo 0; }
# peak FROM TO: the largest absolute float sample captured between two marks.
peak() {
  tail -c +$(($1 + 1)) "$KOLO_AUDIO" | head -c $((($2 - $1) / 4 * 4)) | od -An -v -f |
    awk '{ for (i = 1; i <= NF; i++) { v = $i < 0 ? -$i : $i; if (v > m) m = v } } END { printf "%.3f\n", m + 0 }'
}
heard() { awk -v p="$(peak "$1" "$2")" 'BEGIN { exit !(p > 0.05) }' || fail "silence on the $3 ($(peak "$1" "$2"))"; }
# seen_after NAME SECONDS TEST MESSAGE: shots until TEST holds; the failure
# names what was seen last.
seen_after() {
  player_wait_shot "$1" "$2" "$3" || fail "$4; last seen: $(screen_seen "$1")"
}
# The title jingle plays once, for about three seconds from the screen's start:
# the test that waits for the title is a single look ("tumblox" on line 10).
title_shown() { [ "$(screen_count "$1" 100 165 320 200)" -gt 20 ]; }
tutorial_shown() { [ "$(screen_count "$1" 90 260 300 290 255,0,0)" -gt 20 ]; }
results_shown() { [ "$(screen_name "$1")" = results ]; }
saved() {
  kill -0 "$WINE_PID" 2>/dev/null || fail "kolo ended during the game: $(tail -n 5 "$KOLO_WINE_RUN/last.out")"
  [ "$(rows)" -gt "$saved_rows" ]
}

summary=""
# play_game N SINCE: one game from the title, which is on the screen, its
# sound captured from the mark SINCE.
play_game() {
  local n=$1 t0=$2 t1 t2 t3 t4 stored shown
  # "tumblox" on line 10 and the tagline on line 7, drawn in white.
  [ "$(screen_count "title-$n" 0 222 512 255)" -gt 20 ] || fail "no tagline (game $n)"
  sleep 1
  t1=$(audio_mark)
  heard "$t0" "$t1" "title screen"

  player_click 256 300
  seen_after "tutorial-$n" 10 tutorial_shown "no red game-over line on the tutorial (game $n)"

  player_click 256 300
  t2=$(audio_mark)
  saved_rows=$((before + n - 1))
  player_roam "game-$n" "$GAME_LIMIT" saved
  sleep 1
  t3=$(audio_mark)
  heard "$t2" "$t3" "game screen"
  player_shot "gameover-$n"
  # "game over" in the centre message line.
  [ "$(screen_count "gameover-$n" 70 165 300 200)" -gt 20 ] || fail "no game over text (game $n)"
  # The score shown is the one stored. A body passing under the text can spoil
  # one picture: three looks.
  stored=$(sqlite3 "$db" "SELECT score FROM record_t ORDER BY id DESC LIMIT 1")
  for look in 1 2 3; do
    shown=$(screen_score "gameover-$n")
    [ "$shown" = "$stored" ] && break
    [ $look = 3 ] || { sleep 0.3; player_shot "gameover-$n"; }
  done
  [ "$shown" = "$stored" ] || fail "game $n: the picture shows score $shown, data.db holds $stored (gameover-$n.png)"

  player_click 256 300
  seen_after "results-$n" 10 results_shown "no results screen (game $n)"
  t3=$(audio_mark)
  # The heading, and the first ranked row with its date (the new game's row
  # flickers in bright colours when it ranks first, white otherwise).
  [ "$(screen_bright "results-$n" 130 65 450 105)" -gt 40 ] || fail "no ranked row on the results screen (game $n)"
  sleep 1
  t4=$(audio_mark)
  heard "$t3" "$t4" "results screen"
  summary+="game $n: score $stored, over after $PLAYER_ROAMED s; "
  player_click 256 300
}

# The capture starts afresh when kolo opens the device: the first title's
# sound is all of it.
seen_after title-1 30 title_shown "no title screen"
play_game 1 0
seen_after title-2 10 title_shown "not back on the title after game 1"
play_game 2 "$(audio_mark)"
seen_after title-3 10 title_shown "not back on the title after two games"

wine_close "$wid" "$WINE_PID" kolo
trap - EXIT
[ "$WINE_EXIT" = 0 ] || fail "exit code $WINE_EXIT"

[ "$(rows)" = $((before + 2)) ] || fail "data.db holds $(rows) rows, expected $((before + 2))"
[ "$(sqlite3 "$db" "PRAGMA integrity_check")" = ok ] || fail "data.db fails its integrity check"
log=$(log_text)
for screen in TitleState TutorialState GameState RecordState; do
  count=$(grep -c "$screen::onInit()" <<<"$log")
  want=2
  [ $screen = TitleState ] && want=3
  [ "$count" = $want ] || fail "$screen::onInit() logged $count times, expected $want"
done
echo "play: ${summary}took $(($(date +%s) - started)) s; screenshots in $shots"
