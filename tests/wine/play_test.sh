#!/bin/bash
# Two whole games of kolo under Wine, played as a new user would: the title,
# a click to the tutorial, a click into the game, then the pointer circles and
# clicks to tackle until the enemies win and "game over" shows; a click to the
# results, a click back to the title. Afterwards data.db holds exactly the two
# new rows, the log shows every screen's entry, the title, the game and the
# results were heard, and Alt+F4 ends the program with exit code 0.
# Screenshots are kept in build/e2e for a person to look at.
source "$(dirname "$0")/harness.sh"

exe=$KOLO_WIN64/kolo.exe
[ -f "$exe" ] || fail "$exe is missing: build the win64 preset"
shots=${KOLO_E2E_SHOTS:-$KOLO_ROOT/build/e2e}
rm -rf "$shots"
mkdir -p "$shots"
home=$(wine_appdata)/quillmoth/tumblox
db=$home/data.db
rm -rf "$home/logs"
log_text() { find "$home/logs" -type f -name '*INFO*' -exec cat {} + | iconv -f CP932 -t UTF-8; }
rows() { [ -f "$db" ] && sqlite3 -cmd ".timeout 5000" "$db" "SELECT count(*) FROM record_t" || echo 0; }
started=$(date +%s)
before=$(rows)
last_id=$( [ -f "$db" ] && sqlite3 "$db" "SELECT coalesce(max(id), 0) FROM record_t" || echo 0)

wine_start "$exe"
trap 'wine_kill $WINE_PID' EXIT
wid=$(wine_find_window "$KOLO_TITLE" 40) || fail "no kolo window"
eval "$(xdotool getwindowgeometry --shell "$wid")"
wx=$X wy=$Y
sleep 2

# shot NAME: the window's client area as build/e2e/NAME.png.
shot() { import -window root -crop "512x384+$wx+$wy" +repage "$shots/$1.png"; }
# lit NAME X0 Y0 X1 Y1 [COLOUR]: pixels of that colour ("white" by default,
# else "r,g,b") inside the rectangle of a screenshot.
lit() {
  local colour=${6:-255,255,255}
  convert "$shots/$1.png" -crop "$(($4 - $2))x$(($5 - $3))+$2+$3" +repage -depth 8 txt:- |
    grep -c "($colour)" || true
}
# bright NAME X0 Y0 X1 Y1: pixels brighter than mid grey inside the rectangle.
bright() {
  convert "$shots/$1.png" -crop "$(($4 - $2))x$(($5 - $3))+$2+$3" +repage -colorspace gray -threshold 50% \
    -format '%[fx:int(mean*w*h+0.5)]' info:
}
# click X Y: a left click at client pixel (X, Y).
click() { xdotool mousemove --window "$wid" "$1" "$2" click 1; sleep 0.3; }
# audio_mark: bytes captured so far (the capture file only grows while kolo runs).
audio_mark() { stat -c %s "$KOLO_AUDIO" 2>/dev/null || echo 0; }
# peak FROM TO: the largest absolute float sample captured between two marks.
peak() {
  tail -c +$(($1 + 1)) "$KOLO_AUDIO" | head -c $((($2 - $1) / 4 * 4)) | od -An -v -f |
    awk '{ for (i = 1; i <= NF; i++) { v = $i < 0 ? -$i : $i; if (v > m) m = v } } END { printf "%.3f\n", m + 0 }'
}
heard() { awk -v p="$(peak "$1" "$2")" 'BEGIN { exit !(p > 0.05) }' || fail "silence on the $3 ($(peak "$1" "$2"))"; }

play_game() {
  local n=$1 t0 t1 t2 t3 t4 frames i a x y
  t0=$(audio_mark)
  shot "title-$n"
  # "tumblox" on line 10 and the tagline on line 7, drawn in white.
  [ "$(lit "title-$n" 100 165 320 200)" -gt 20 ] || fail "no title text (game $n)"
  [ "$(lit "title-$n" 0 222 512 255)" -gt 20 ] || fail "no tagline (game $n)"
  sleep 1
  t1=$(audio_mark)
  heard "$t0" "$t1" "title screen"

  click 256 300
  sleep 1.5
  shot "tutorial-$n"
  [ "$(lit "tutorial-$n" 90 260 300 290 255,0,0)" -gt 20 ] || fail "no red game-over line on the tutorial (game $n)"

  click 256 300
  t2=$(audio_mark)
  # For six seconds circle the pointer around the player's box and tackle now
  # and then (the first wave's enemy may be knocked); then put the pointer on
  # the middle of the picture, which is where the camera looks: the box stands
  # still there and the chasing enemies of the first waves take every life.
  frames=0
  while [ "$(rows)" -le $((before + n - 1)) ]; do
    if [ $frames -lt 20 ]; then
      a=$((frames * 37 % 360))
      x=$(awk -v a="$a" 'BEGIN { printf "%d", 256 + 90 * cos(a * 3.14159 / 180) }')
      y=$(awk -v a="$a" 'BEGIN { printf "%d", 230 + 50 * sin(a * 3.14159 / 180) }')
      xdotool mousemove --window "$wid" "$x" "$y"
      [ $((frames % 3)) = 0 ] && xdotool click 1
    else
      xdotool mousemove --window "$wid" 256 192
    fi
    frames=$((frames + 1))
    [ $((frames % 8)) = 0 ] && shot "game-$n-$frames"
    [ $frames -lt 600 ] || fail "game $n did not end within three minutes"
    sleep 0.3
  done
  sleep 1
  t3=$(audio_mark)
  heard "$t2" "$t3" "game screen"
  shot "gameover-$n"
  # "game over" in the centre message line.
  [ "$(lit "gameover-$n" 70 165 300 200)" -gt 20 ] || fail "no game over text (game $n)"

  click 256 300
  sleep 1.5
  shot "results-$n"
  # The heading, and the first ranked row with its date (the new game's row
  # flickers in bright colours when it ranks first, white otherwise).
  [ "$(lit "results-$n" 30 45 250 70)" -gt 20 ] || fail "no results heading (game $n)"
  [ "$(bright "results-$n" 130 65 450 105)" -gt 40 ] || fail "no ranked row on the results screen (game $n)"
  sleep 1
  t4=$(audio_mark)
  heard "$t3" "$t4" "results screen"
  click 256 300
  sleep 1.5
}

play_game 1
play_game 2
shot "title-3"
[ "$(lit title-3 100 165 320 200)" -gt 20 ] || fail "not back on the title after two games"

wine_key "$wid" alt+F4
wine_wait_exit "$WINE_PID" 20 || fail "kolo did not exit after Alt+F4"
trap - EXIT
[ "$WINE_EXIT" = 0 ] || fail "exit code $WINE_EXIT"

[ "$(rows)" = $((before + 2)) ] || fail "data.db holds $(rows) rows, expected $((before + 2))"
scores=$(sqlite3 "$db" "SELECT score FROM record_t WHERE id > $last_id ORDER BY id" | tr '\n' ' ')
[ "$(sqlite3 "$db" "PRAGMA integrity_check")" = ok ] || fail "data.db fails its integrity check"
log=$(log_text)
for screen in TitleState TutorialState GameState RecordState; do
  count=$(grep -c "$screen::onInit()" <<<"$log")
  want=2
  [ $screen = TitleState ] && want=3
  [ "$count" = $want ] || fail "$screen::onInit() logged $count times, expected $want"
done
echo "play: two games, scores: $scores; took $(($(date +%s) - started)) s; screenshots in $shots"
