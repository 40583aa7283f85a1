#!/bin/bash
# A whole game of the native kolo, played as a user would: the title, a click
# to the tutorial, a click into the game, then the pointer roams over the floor
# (a new random point every second, no clicks) until the enemies have taken
# every life and "game over" shows; a click to the results, a click back to
# the title. Afterwards data.db holds the new row, the log shows every
# screen's entry, the title, the game and the results were heard, and Alt+F4
# ends the program with exit code 0. Screenshots are kept in build/linux-e2e.
source "$(dirname "$0")/harness.sh"

exe=$KOLO_BIN/kolo
[ -x "$exe" ] || fail "$exe is missing: build the linux preset"
shots=${KOLO_E2E_SHOTS:-$KOLO_ROOT/build/linux-e2e}
rm -rf "$shots" "$KOLO_HOME" "$KOLO_AUDIO"
mkdir -p "$shots"
db=$KOLO_HOME/data.db
rows() { [ -f "$db" ] && sqlite3 -cmd ".timeout 5000" "$db" "SELECT count(*) FROM record_t" 2>/dev/null || echo 0; }
started=$(date +%s)
GAME_LIMIT=${KOLO_GAME_LIMIT:-240}  # seconds of roaming before the test gives up

linux_start "$exe"
trap 'linux_kill $LINUX_PID' EXIT
wid=$(linux_find_window "$KOLO_TITLE" 30) || fail "no kolo window; its output: $(cat "$KOLO_LINUX_RUN/last.out")"
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$WIDTH,$HEIGHT" = "512,384" ] || fail "client area ${WIDTH}x$HEIGHT, not 512x384"
wx=$X wy=$Y
sleep 2

# shot NAME: the window's client area as NAME.png.
shot() { import -window root -crop "512x384+$wx+$wy" +repage "$shots/$1.png"; }
# lit NAME X0 Y0 X1 Y1 [COLOUR]: pixels of that colour (white by default)
# inside the rectangle of a screenshot.
lit() {
  local colour=${6:-255,255,255}
  convert "$shots/$1.png" -crop "$(($4 - $2))x$(($5 - $3))+$2+$3" +repage -depth 8 txt:- |
    grep -c "($colour)" || true
}
bright() {
  convert "$shots/$1.png" -crop "$(($4 - $2))x$(($5 - $3))+$2+$3" +repage -colorspace gray -threshold 50% \
    -format '%[fx:int(mean*w*h+0.5)]' info:
}
click() { xdotool mousemove --window "$wid" "$1" "$2" click 1; sleep 0.3; }
heard() {
  local p
  p=$(peak "$1" "$2")
  [ "$p" -gt 6 ] || fail "silence on the $3 (peak $p of 128 over $(($2 - $1)) bytes)"
}

# first_sound FILE SKIP: the offset of the first sample that is not silence
# (128) after the first SKIP bytes.
first_sound() {
  od -An -v -tu1 -j "$2" "$1" | tr -s ' ' '\n' | awk -v skip="$2" 'NF { n++; if ($1 != 128) { print skip + n - 1; exit } }'
}

shot title
# "tumblox" on line 10 and the tagline on line 7.
[ "$(lit title 100 165 320 200)" -gt 20 ] || fail "no title text"
[ "$(lit title 0 222 512 255)" -gt 20 ] || fail "no tagline"
# The jingle plays once, from the title's start: the capture holds it from there.
heard 0 "$(audio_mark)" "title screen"
# The jingle is all that sounds yet: its first second must come out sample for
# sample as the archive holds it (one voice at full level, from its start).
jingle=$KOLO_LINUX/assets/sounds/tumblox.wav
a=$(first_sound "$KOLO_AUDIO" 0)
b=$(first_sound "$jingle" 44)
[ -n "$a" ] && [ -n "$b" ] || fail "no jingle to compare (capture from ${a:-nowhere}, jingle from ${b:-nowhere})"
cmp -s -n 22100 <(tail -c +$((a + 1)) "$KOLO_AUDIO") <(tail -c +$((b + 1)) "$jingle") ||
  fail "the title jingle was not played as stored: $(cmp -n 22100 <(tail -c +$((a + 1)) "$KOLO_AUDIO") <(tail -c +$((b + 1)) "$jingle"))"

click 256 300
sleep 1.5
shot tutorial
[ "$(lit tutorial 90 260 300 290 255,0,0)" -gt 20 ] || fail "no red game-over line on the tutorial"

click 256 300
t2=$(audio_mark)
game_start=$(date +%s)
moves=0
while [ "$(rows)" = 0 ]; do
  elapsed=$(($(date +%s) - game_start))
  if [ "$elapsed" -ge "$GAME_LIMIT" ]; then
    shot last
    fail "the game did not end within $GAME_LIMIT s ($moves pointer moves); last screen build/linux-e2e/last.png," \
      "white pixels in the score line $(lit last 0 0 512 40), log tail: $(log_text | tail -n 3 | tr '\n' '|')"
  fi
  xdotool mousemove --window "$wid" $((80 + RANDOM % 352)) $((140 + RANDOM % 200))
  moves=$((moves + 1))
  [ $((moves % 10)) = 0 ] && shot "game-$moves"
  sleep 1
done
sleep 1
heard "$t2" "$(audio_mark)" "game screen"
shot gameover
[ "$(lit gameover 70 165 300 200)" -gt 20 ] || fail "no game over text"

click 256 300
sleep 1.5
t3=$(audio_mark)
shot results
[ "$(lit results 30 45 250 70)" -gt 20 ] || fail "no results heading"
[ "$(bright results 130 65 450 105)" -gt 40 ] || fail "no ranked row on the results screen"
sleep 1
heard "$t3" "$(audio_mark)" "results screen"
click 256 300
sleep 1.5
shot title-again
[ "$(lit title-again 100 165 320 200)" -gt 20 ] || fail "not back on the title after the game"

linux_key "$wid" alt+F4
linux_wait_exit "$LINUX_PID" 20 || fail "kolo did not exit after Alt+F4"
trap - EXIT
[ "$LINUX_EXIT" = 0 ] || fail "exit code $LINUX_EXIT"

[ "$(rows)" = 1 ] || fail "data.db holds $(rows) rows, expected 1"
[ "$(sqlite3 "$db" "PRAGMA integrity_check")" = ok ] || fail "data.db fails its integrity check"
score=$(sqlite3 "$db" "SELECT score FROM record_t")
log=$(log_text)
for screen in TitleState TutorialState GameState RecordState; do
  count=$(grep -c "$screen::onInit()" <<<"$log")
  want=1
  [ $screen = TitleState ] && want=2
  [ "$count" = $want ] || fail "$screen::onInit() logged $count times, expected $want"
done
grep -q 'App::teardown()' <<<"$log" || fail "no App::teardown() in the log"
if grep -q '^E' <<<"$log"; then fail "errors logged: $(grep '^E' <<<"$log")"; fi
echo "play: one game, score $score, $moves pointer moves; took $(($(date +%s) - started)) s; screenshots in $shots"
