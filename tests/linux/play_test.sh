#!/bin/bash
# A whole game of the native kolo, played as a user would: the title, a click
# to the tutorial, a click into the game, then the pointer roams over the
# floor until the enemies have taken every life and "game over" shows; a click
# to the results, a click back to the title. The title's jingle comes out
# sample for sample as stored; the score shown at game over is the one stored;
# afterwards data.db holds the new row, the log shows every screen's entry,
# the title, the game and the results were heard, and Alt+F4 ends the program
# with exit code 0. Screenshots are kept in build/linux-e2e. The game's replay,
# kept beside data.db, is left in $KOLO_REPLAY_DIR with the summary the game
# logged, for the other builds to replay.
source "$(dirname "$0")/../../tools/player/linux.sh"

# A roaming game ends within about a minute of game time (the soak's roamer);
# the limit leaves room for a machine that runs the game at a third of its speed.
game_limit=180

exe=$KOLO_BIN/kolo
[ -x "$exe" ] || fail "$exe is missing: build the linux preset"
shots=${KOLO_E2E_SHOTS:-$KOLO_ROOT/build/linux-e2e}
rm -rf "$shots" "$KOLO_HOME" "$KOLO_AUDIO"
db=$KOLO_HOME/data.db
export PLAYER_DB=$db PLAYER_AUDIO=$KOLO_AUDIO
# first_sound FILE SKIP: the offset of the first sample that is not silence
# (128) after the first SKIP bytes.
first_sound() {
  od -An -v -tu1 -j "$2" "$1" | tr -s ' ' '\n' | awk -v skip="$2" 'NF { n++; if ($1 != 128) { print skip + n - 1; exit } }'
}
started=$(date +%s)

linux_start "$exe"
trap 'linux_kill $LINUX_PID' EXIT
wid=$(linux_find_window "$KOLO_TITLE" 30) || fail "no kolo window; its output: $(cat "$KOLO_LINUX_RUN/last.out")"
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$WIDTH,$HEIGHT" = "512,384" ] || fail "client area ${WIDTH}x$HEIGHT, not 512x384"
player_attach "$wid" "$shots" "$LINUX_PID" "$KOLO_LINUX_RUN/last.out"

player see title-1 30 title "no title screen"
# The jingle plays once, from the title's start, and is all that sounds yet:
# its first second must come out sample for sample as the archive holds it
# (one voice at full level, from its start).
jingle=$KOLO_LINUX/assets/sounds/tumblox.wav
b=$(first_sound "$jingle" 44)
jingle_captured() { a=$(first_sound "$KOLO_AUDIO" 0); [ -n "$a" ] && [ "$(audio_mark)" -ge $((a + 22100)) ]; }
wait_until 10 jingle_captured || fail "no second of the jingle captured within 10 s (sound from ${a:-nowhere}, $(audio_mark) bytes)"
[ -n "$b" ] || fail "no sound in $jingle"
cmp -s -n 22100 <(tail -c +$((a + 1)) "$KOLO_AUDIO") <(tail -c +$((b + 1)) "$jingle") ||
  fail "the title jingle was not played as stored: $(cmp -n 22100 <(tail -c +$((a + 1)) "$KOLO_AUDIO") <(tail -c +$((b + 1)) "$jingle"))"

player game 1 0 "$game_limit"

linux_key "$wid" alt+F4
linux_wait_exit "$LINUX_PID" 20 || fail "kolo did not exit after Alt+F4"
trap - EXIT
[ "$LINUX_EXIT" = 0 ] || fail "exit code $LINUX_EXIT"

player check-after 1 0 < <(log_text)
log=$(log_text)
grep -q 'App::teardown()' <<<"$log" || fail "no App::teardown() in the log"
if grep -q '^E' <<<"$log"; then fail "errors logged: $(grep '^E' <<<"$log")"; fi
replays=("$KOLO_HOME"/replays/*.kolorep)
[ ${#replays[@]} = 1 ] && [ -f "${replays[0]}" ] || fail "not one replay kept: $(ls -A "$KOLO_HOME/replays" 2>&1)"
saved=$(grep -o 'updates=[0-9]* score=[0-9]* digest=[0-9a-f]*' <<<"$log" | tail -n 1)
stored=$(sqlite3 "$db" "SELECT score FROM record_t ORDER BY id DESC LIMIT 1")
[[ $saved == *" score=$stored "* ]] || fail "the replay saved as '$saved', the score stored is $stored"
if [ -n "${KOLO_REPLAY_DIR:-}" ]; then
  mkdir -p "$KOLO_REPLAY_DIR"
  cp "${replays[0]}" "$KOLO_REPLAY_DIR/game.kolorep"
  echo "$saved" > "$KOLO_REPLAY_DIR/game.summary"
fi
echo "play: $(cat "$shots/summary")took $(($(date +%s) - started)) s; screenshots in $shots"
