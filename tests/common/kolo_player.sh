# Plays kolo through its window on an X display, as a person with a mouse
# would, and reads what the picture shows. Sourced by the end-to-end tests of
# every build that opens a window (Wine, the Linux build); needs xdotool and
# ImageMagick. Positions are pixels of the game's 512 x 384 picture, which
# fills the window's client area.
#
#   player_attach WID DIR [PID OUT]   the window to play in, the folder for
#                             screenshots, the program and its output file
#   player_shot NAME          the picture as DIR/NAME.png
#   player_click X Y          a left click on the picture
#   player_wait_shot NAME SECONDS TEST...   shots until TEST NAME succeeds
#   player_roam LABEL SECONDS TEST...       roams over the floor until TEST succeeds
#   player_game N SINCE       one whole game, from the title back to it
#   player_check_after GAMES BEFORE   the rows stored and the screens logged
#   screen_seen NAME          "title", "game, lives 2, score 0", ...: for messages
#
# Every wait ends by itself; one that runs out says what it saw last and keeps
# its screenshots.
source "$(dirname "${BASH_SOURCE[0]}")/process.sh"

# The score's digits as the game draws them (amplitude 0): 12 x 16 pixels from
# the left of the digit's cell, a row in three hex digits, the leftmost pixel in
# the highest bit. Taken from the game page of `make glyph-sheet`.
PLAYER_DIGITS=(
  00003c3e42042042042062022022022062042043c407c000
  0000001e00200200200200200200200200200200203fc000
  0000000f078800400400c0080080080080100600807fe000
  0000703d82040060040040fc0080040060040047840fc000
  000000008018028048088108208408ffe008008008008000
  0000001fe10010010017c1c40040020010020022043fc000
  00001e0f010020020020027824c3842042042043c407c000
  0000007fe004008008010020060040040040040040040000
  0000000fc3842062041080f01182044024024027820fe000
  0000381e820840840840840c6083f80080100100107f0000
)

player_attach() {
  PLAYER_WID=$1 PLAYER_SHOTS=$2 PLAYER_PID=${3:-} PLAYER_OUT=${4:-}
  mkdir -p "$PLAYER_SHOTS"
  eval "$(xdotool getwindowgeometry --shell "$PLAYER_WID")"
  PLAYER_X=$X PLAYER_Y=$Y
}

player_shot() { import -window root -crop "512x384+$PLAYER_X+$PLAYER_Y" +repage "$PLAYER_SHOTS/$1.png"; }
# The pointer is put in place and then nudged as a mouse moves it: SDL on X
# learns of a warped pointer only from the device's motion that follows.
player_point() {
  # shellcheck disable=SC2046
  xdotool mousemove --window "$PLAYER_WID" $(player_client "$1" "$2") mousemove_relative -- 1 0 mousemove_relative -- -1 0
}
player_click() { player_point "$1" "$2" && xdotool click 1; }

# screen_count NAME X0 Y0 X1 Y1 [R,G,B]: pixels of that colour (white by
# default) inside the rectangle of a shot.
screen_count() {
  convert "$PLAYER_SHOTS/$1.png" -crop "$(($4 - $2))x$(($5 - $3))+$2+$3" +repage -depth 8 txt:- |
    grep -c "(${6:-255,255,255})" || true
}
# screen_bright NAME X0 Y0 X1 Y1: pixels brighter than mid grey in the rectangle.
screen_bright() {
  convert "$PLAYER_SHOTS/$1.png" -crop "$(($4 - $2))x$(($5 - $3))+$2+$3" +repage -colorspace gray -threshold 50% \
    -format '%[fx:int(mean*w*h+0.5)]' info:
}
# screen_max NAME X0 Y0 X1 Y1: the brightest channel value (0…255) in the rectangle.
screen_max() {
  convert "$PLAYER_SHOTS/$1.png" -crop "$(($4 - $2))x$(($5 - $3))+$2+$3" +repage -format '%[fx:int(255*maxima)]' info:
}

# screen_life_marks NAME: which of the eight places of the life marks (命, one
# cell each after "life:" on the top line) are lit, as 0 and 1. The eighth is
# only its left edge: the score text begins right after it.
screen_life_marks() {
  local i x marks=""
  for i in 0 1 2 3 4 5 6; do
    x=$((79 + i * 256 / 10))
    [ "$(screen_max "$1" "$x" 12 $((x + 18)) 26)" -ge 200 ] && marks+=1 || marks+=0
  done
  [ "$(screen_max "$1" 258 12 265 26)" -ge 200 ] && marks+=1 || marks+=0
  echo "$marks"
}
screen_lives() { local m; m=$(screen_life_marks "$1"); m=${m%%0*}; echo ${#m}; }

# screen_score NAME: the number after "score:" on the top line, or "?" when a
# digit cannot be made out. Each cell is matched against the digits above,
# shifted by up to two pixels; a pixel counts when the other side has one
# within a pixel of it, which takes the lines' trembling.
screen_score() {
  convert "$PLAYER_SHOTS/$1.png" -crop 172x22+340+8 +repage -colorspace gray -threshold 50% -negate \
    -compress none pbm:- |
    awk -v digits="${PLAYER_DIGITS[*]}" '
      NR == 1 { next }
      NR == 2 { w = $1; next }
      { for (i = 1; i <= NF; i++) { if ($i == 1) lit[n % w, int(n / w)] = 1; n++ } }
      function near(set, x, y,   i, j) {
        for (i = -1; i <= 1; i++) for (j = -1; j <= 1; j++) if (((x + i) SUBSEP (y + j)) in set) return 1
        return 0
      }
      END {
        nd = split(digits, hex, " ")
        for (d = 0; d < nd; d++) {
          for (r = 0; r < 16; r++) {
            v = 0
            for (k = 1; k <= 3; k++) v = v * 16 + index("0123456789abcdef", substr(hex[d + 1], 3 * r + k, 1)) - 1
            for (c = 11; c >= 0; c--) { if (v % 2) { tx[d, nt[d]] = c; ty[d, nt[d]++] = r } v = int(v / 2) }
          }
        }
        for (cell = 0; cell < 13; cell++) {
          cx = int(345.6 + 12.8 * cell) - 340; ni = 0; delete img
          for (y = 0; y < 22; y++) for (x = cx; x < cx + 12; x++)
            if ((x, y) in lit) { ix[ni] = x; iy[ni++] = y; img[x, y] = 1 }
          if (ni == 0) break
          best = -1
          for (d = 0; d < nd; d++) for (oy = 0; oy <= 4; oy++) for (ox = -2; ox <= 2; ox++) {
            delete tp; mt = 0; mi = 0
            for (k = 0; k < nt[d]; k++) { px = cx + tx[d, k] + ox; py = ty[d, k] + oy; tp[px, py] = 1; mt += near(img, px, py) }
            for (k = 0; k < ni; k++) mi += near(tp, ix[k], iy[k])
            if ((s = (mt / nt[d] + mi / ni) / 2) > best) { best = s; digit = d }
          }
          if (best < 0.85) { out = ""; break }
          out = out digit
        }
        print out == "" ? "?" : out
      }'
}

# screen_name NAME: which screen the shot shows, from its texts: title,
# tutorial, game, game over, results or unknown.
screen_name() {
  if [ "$(screen_count "$1" 12 10 76 30)" -gt 20 ]; then  # "life:" on the top line
    if [ "$(screen_count "$1" 86 178 210 205)" -gt 40 ]; then echo "game over"; else echo game; fi
  elif [ "$(screen_count "$1" 90 260 300 290 255,0,0)" -gt 20 ]; then echo tutorial  # the red line
  elif [ "$(screen_count "$1" 30 45 250 70)" -gt 20 ]; then echo results  # the heading
  elif [ "$(screen_count "$1" 100 165 320 200)" -gt 20 ] && [ "$(screen_count "$1" 0 222 512 255)" -gt 20 ]; then
    echo title  # "tumblox" and the tagline
  else echo unknown; fi
}

# screen_seen NAME: what a person would report of the shot, for messages.
screen_seen() {
  local screen
  screen=$(screen_name "$1")
  case $screen in
    game | "game over") echo "$screen, lives $(screen_lives "$1"), score $(screen_score "$1") ($PLAYER_SHOTS/$1.png)" ;;
    results) echo "results, score $(screen_score "$1") ($PLAYER_SHOTS/$1.png)" ;;
    *) echo "$screen ($PLAYER_SHOTS/$1.png)" ;;
  esac
}

# player_wait_shot NAME SECONDS TEST...: takes shots until TEST (run with the
# shot's name appended) succeeds; returns 1 when SECONDS have passed.
player_wait_shot() {
  local name=$1 limit=$2; shift 2
  wait_until "$limit" player_shot_shows "$name" "$@"
}
player_shot_shows() { local name=$1; shift; player_shot "$name" && "$@" "$name"; }

# player_roam LABEL SECONDS TEST...: plays until TEST succeeds. The pointer
# jumps to a random point of the picture every 0.5 to 1.5 s, so the box runs
# from point to point over the floor; in the first 10 s every other jump also
# clicks, a tackle toward the new point. A box that runs into an enemy loses a
# life and enemies that stand still are reached too, so every game ends: the
# soak's roamer plays the same way and holds it to a bound. A shot every 3 s
# is kept as LABEL-SECONDS.png; after SECONDS the test fails with the last.
player_roam() {
  local label=$1 limit=$2 start=$SECONDS next_shot=0 t hold; shift 2
  while ! "$@"; do
    t=$((SECONDS - start))
    if [ "$t" -ge "$limit" ]; then
      player_shot "$label-last"
      fail "$label: no end within $limit s; last seen: $(screen_seen "$label-last")"
    fi
    if [ "$t" -ge "$next_shot" ]; then
      player_shot "$label-$(printf '%03d' "$t")"
      next_shot=$((t + 3))
    fi
    player_point $((32 + RANDOM % 449)) $((48 + RANDOM % 305))
    if [ "$t" -lt 10 ] && [ $((RANDOM % 2)) = 0 ]; then xdotool click 1; fi
    hold=$((5 + RANDOM % 11))  # tenths of a second
    sleep "$((hold / 10)).$((hold % 10))"
  done
  PLAYER_ROAMED=$((SECONDS - start))
}

# The screens, each by what it shows at once (the title: "tumblox" on line 10;
# the tutorial: the red game-over line).
title_shown() { [ "$(screen_count "$1" 100 165 320 200)" -gt 20 ]; }
tutorial_shown() { [ "$(screen_count "$1" 90 260 300 290 255,0,0)" -gt 20 ]; }
results_shown() { [ "$(screen_name "$1")" = results ]; }

# player_seen NAME SECONDS TEST MESSAGE: shots until TEST holds; the failure
# names what was seen last.
player_seen() {
  player_wait_shot "$1" "$2" "$3" || fail "$4; last seen: $(screen_seen "$1")"
}

# player_game N SINCE: one game from the title, which is on the screen, to the
# title again: the tutorial, a roaming game until the enemies have taken every
# life, the score shown at game over checked against the row stored, the
# results. Each screen's sound is checked from the mark SINCE. The test
# defines audio_mark, heard FROM TO WHAT, rows (the rows in data.db), db and
# PLAYER_GAME_LIMIT (seconds of roaming before it gives up); PLAYER_SUMMARY
# collects each game's score and length.
player_game() {
  local n=$1 t0=$2 t1 t2 t3 t4 stored shown
  # The tagline on line 7, drawn in white.
  [ "$(screen_count "title-$n" 0 222 512 255)" -gt 20 ] || fail "no tagline (game $n)"
  sleep 1
  t1=$(audio_mark)
  heard "$t0" "$t1" "title screen"

  player_click 256 300
  player_seen "tutorial-$n" 10 tutorial_shown "no red game-over line on the tutorial (game $n)"

  player_click 256 300
  t2=$(audio_mark)
  PLAYER_ROWS=$(rows)
  player_roam "game-$n" "$PLAYER_GAME_LIMIT" player_saved
  sleep 1
  t3=$(audio_mark)
  heard "$t2" "$t3" "game screen"
  player_shot "gameover-$n"
  # "game over" in the centre message line.
  [ "$(screen_count "gameover-$n" 70 165 300 200)" -gt 20 ] || fail "no game over text (game $n)"
  # The score shown is the one stored. A body passing under the text can spoil
  # one picture: three looks.
  stored=$(sqlite3 -cmd ".timeout 5000" "$db" "SELECT score FROM record_t ORDER BY id DESC LIMIT 1")
  for look in 1 2 3; do
    shown=$(screen_score "gameover-$n")
    [ "$shown" = "$stored" ] && break
    [ $look = 3 ] || { sleep 0.3; player_shot "gameover-$n"; }
  done
  [ "$shown" = "$stored" ] || fail "game $n: the picture shows score $shown, data.db holds $stored (gameover-$n.png)"

  player_click 256 300
  player_seen "results-$n" 10 results_shown "no results screen (game $n)"
  t3=$(audio_mark)
  # The heading, and the first ranked row with its date (the new game's row
  # flickers in bright colours when it ranks first, white otherwise).
  [ "$(screen_bright "results-$n" 130 65 450 105)" -gt 40 ] || fail "no ranked row on the results screen (game $n)"
  sleep 1
  t4=$(audio_mark)
  heard "$t3" "$t4" "results screen"
  PLAYER_SUMMARY+="game $n: score $stored, over after $PLAYER_ROAMED s; "
  player_click 256 300
  player_seen "title-$((n + 1))" 10 title_shown "not back on the title after game $n"
}
# player_saved: true once the game's row is stored; a program that ended
# fails the test at once with its last output.
player_saved() {
  kill -0 "$PLAYER_PID" 2>/dev/null || fail "kolo ended during the game: $(tail -n 5 "$PLAYER_OUT")"
  [ "$(rows)" -gt "$PLAYER_ROWS" ]
}

# player_check_after GAMES BEFORE: after the program has ended, data.db holds
# BEFORE + GAMES rows and is sound, and the log (the test's log_text) shows
# each screen's entry once a game, the title once more.
player_check_after() {
  local games=$1 before=$2 log screen count want
  [ "$(rows)" = $((before + games)) ] || fail "data.db holds $(rows) rows, expected $((before + games))"
  [ "$(sqlite3 "$db" "PRAGMA integrity_check")" = ok ] || fail "data.db fails its integrity check"
  log=$(log_text)
  for screen in TitleState TutorialState GameState RecordState; do
    count=$(grep -c "$screen::onInit()" <<<"$log")
    want=$games
    [ $screen = TitleState ] && want=$((games + 1))
    [ "$count" = "$want" ] || fail "$screen::onInit() logged $count times, expected $want"
  done
}

# ---- The platform's side of the game, as the game itself sees it ----------
# kolo started with KOLO_TEST_STATE=FILE rewrites FILE every pass with one line
# (src/test_state.h); PLAYER_STATE names it. Positions below are pixels of
# the picture; player_place says where the picture lies in the client area.

# player_place LEFT TOP SCALE: the picture's placement (0 0 1 in the window).
player_place() { PLAYER_LEFT=$1 PLAYER_TOP=$2 PLAYER_SCALE=$3; }
player_place 0 0 1
# player_client X Y: the client pixel the pointer goes to for picture pixel X Y.
player_client() {
  awk -v x="$1" -v y="$2" -v l="$PLAYER_LEFT" -v t="$PLAYER_TOP" -v s="$PLAYER_SCALE" \
    'BEGIN { printf "%d %d\n", l + (x + 0.5) * s, t + (y + 0.5) * s }'
}

# The keys of the line every reader may ask for; a line lacking one is not
# read. A pair X,Y is also read as KEY.x and KEY.y (KEY.z for a floor place).
STATE_KEYS=(passes updates screen cursor player angle state life power tackles score enemies enemysum)
declare -gA STATE_AXIS=([cursor]=y [player]=z [enemysum]=z)
declare -gA STATE=()
# state_parse LINE: the line's KEY=VALUE pairs into STATE; 1 (STATE as it
# was) when it is no whole state line. A reader naming a key that is not there
# stops the test (set -u).
state_parse() {
  local pair key value
  local -A got=()
  for pair in $1; do
    [[ $pair == ?*=?* ]] || return 1
    key=${pair%%=*} value=${pair#*=}
    got[$key]=$value
    if [ -n "${STATE_AXIS[$key]:-}" ]; then
      [[ $value == ?*,?* ]] || return 1
      got[$key.x]=${value%%,*} got[$key.${STATE_AXIS[$key]}]=${value#*,}
    fi
  done
  for key in "${STATE_KEYS[@]}"; do
    [ -n "${got[$key]:-}" ] || return 1
  done
  STATE=()
  for key in "${!got[@]}"; do
    STATE[$key]=${got[$key]}
  done
  # What stands still while the game does.
  STATE[world]="${got[player]} ${got[angle]} ${got[state]} ${got[life]} ${got[score]} ${got[enemies]} ${got[enemysum]}"
}
# player_state: the game's line into STATE; 1 when none can be read.
player_state() {
  local _ line
  for _ in 1 2 3 4 5; do
    line=$(head -n 1 "$PLAYER_STATE" 2>/dev/null)
    state_parse "$line" && return 0
    sleep 0.05
  done
  return 1
}
# state_seen: the game's view, for messages.
state_seen() {
  player_state || { echo "no state in $PLAYER_STATE"; return; }
  awk -v cx="${STATE[cursor.x]}" -v cy="${STATE[cursor.y]}" 'BEGIN { printf "the game sees the pointer at (%.1f, %.1f) of the picture", (cx + 1) * 256, (1 - cy) * 192 }'
  echo ", the box at (${STATE[player.x]}, ${STATE[player.z]}) heading ${STATE[angle]}, state ${STATE[state]}, lives ${STATE[life]}, power ${STATE[power]}, score ${STATE[score]}, ${STATE[updates]} updates in ${STATE[passes]} passes"
}
steering() { player_state && { [ "${STATE[state]}" = 1 ] || [ "${STATE[state]}" = 2 ]; }; }

# player_enter_game: from the title, a click to the tutorial and one into the
# game, where the box steers.
player_enter_game() {
  player_click 256 300
  player_seen tutorial 10 tutorial_shown "no tutorial after a click on the title"
  player_click 256 300
  wait_until 10 steering || fail "no game after a click on the tutorial; $(state_seen)"
}

# The picture's points the pointer is held over, with the heading on the
# floor toward them (radians): the camera looks along +z from behind, so the
# picture's right is -x. Over the middle the box comes to rest under it.
PLAYER_AIMS=("256 192 rest" "440 192 3.1416" "256 50 1.5708" "72 192 0" "256 340 -1.5708")

# sees_pointer X Y: the game takes the cursor to be where the pointer is, to
# within half a picture pixel.
sees_pointer() {
  local cx cy
  read -r cx cy < <(player_client "$1" "$2")
  awk -v cx="$cx" -v cy="$cy" -v l="$PLAYER_LEFT" -v t="$PLAYER_TOP" -v s="$PLAYER_SCALE" -v gx="${STATE[cursor.x]}" -v gy="${STATE[cursor.y]}" \
    'BEGIN { dx = (gx + 1) * 256 - (cx - l) / s; dy = (1 - gy) * 192 - (cy - t) / s
             exit !(dx < 0.5 && dx > -0.5 && dy < 0.5 && dy > -0.5) }'
}
# heading WANT: the box heads that way, to within 0.5 rad.
heading() {
  awk -v a="${STATE[angle]}" -v w="$1" 'BEGIN { d = a - w; while (d > 3.1416) d -= 6.2832; while (d < -3.1416) d += 6.2832
    exit !(d < 0.5 && d > -0.5) }'
}
# aimed X Y WANT: the box steers toward the pointer at X Y (or rests under it).
aimed() {
  local x z
  steering && sees_pointer "$1" "$2" || return 1
  if [ "$3" != rest ]; then heading "$3"; return; fi
  x=${STATE[player.x]} z=${STATE[player.z]}
  sleep 0.5
  steering && awk -v a="$x" -v b="$z" -v c="${STATE[player.x]}" -v d="${STATE[player.z]}" 'BEGIN { exit !((a - c) ^ 2 + (b - d) ^ 2 < 9) }'
}

# player_steering LABEL: the pointer held over each of PLAYER_AIMS in turn
# steers the box there.
player_steering() {
  local aim x y want
  for aim in "${PLAYER_AIMS[@]}"; do
    read -r x y want <<<"$aim"
    player_point "$x" "$y"
    wait_until 10 aimed "$x" "$y" "$want" ||
      fail "$1: pointer over ($x, $y) of the picture, the box should $([ "$want" = rest ] && echo rest || echo "head $want"); $(state_seen)"
  done
}

# player_tackles LABEL: with the box at rest under the pointer and its power
# built up, one click over another point makes a tackle toward that point.
player_tackles() {
  local aim x y want try
  for aim in "${PLAYER_AIMS[@]:1:2}"; do
    read -r x y want <<<"$aim"
    for try in 1 2 3; do
      player_point 256 192
      wait_until 10 ready_to_tackle || fail "$1: the box did not gather power; $(state_seen)"
      player_click "$x" "$y"
      # A blow-away from an enemy at that moment spoils the try.
      wait_until 3 tackling "$want" && continue 2
      steering || [ "${STATE[state]}" = 3 ] || continue
      fail "$1: a click over ($x, $y) of the picture made no tackle toward it; $(state_seen)"
    done
    fail "$1: no undisturbed try at a tackle in three; $(state_seen)"
  done
}
ready_to_tackle() { aimed 256 192 rest && [ "${STATE[power]}" -gt 40 ]; }
tackling() { player_state && [ "${STATE[state]}" = 3 ] && heading "$1"; }

# player_focus LABEL AWAY BACK: AWAY gives another window the focus, BACK
# gives it back to the game. Meanwhile the game stands still (no update: the
# box, its lives, the score and the enemies as they were, although the
# pointer calls the box away) while the loop goes on drawing; with the focus
# back it goes on.
player_focus() {
  local label=$1 before passes
  player_point 256 192
  wait_until 10 aimed 256 192 rest || fail "$label: the box did not come to rest; $(state_seen)"
  "$2"
  wait_until 10 stands_still || fail "$label: the game kept running without the focus; $(state_seen)"
  player_state
  before="${STATE[updates]} ${STATE[world]}" passes=${STATE[passes]}
  player_shot focus-away-1
  player_point 440 192
  sleep 2
  player_shot focus-away-2
  player_state
  [ "${STATE[updates]} ${STATE[world]}" = "$before" ] ||
    fail "$label: without the focus the game went on: '$before' became '${STATE[updates]} ${STATE[world]}'"
  [ "${STATE[passes]}" -gt $((passes + 30)) ] || fail "$label: the frame loop stopped without the focus; $(state_seen)"
  [ "$(screen_name focus-away-2)" = game ] || fail "$label: without the focus the window shows $(screen_seen focus-away-2)"
  cmp -s "$PLAYER_SHOTS/focus-away-1.png" "$PLAYER_SHOTS/focus-away-2.png" &&
    fail "$label: without the focus the picture is no longer drawn (two shots 2 s apart are the same)"
  FOCUS_UPDATES=${STATE[updates]}
  "$3"
  player_point 440 192
  wait_until 10 runs_right || fail "$label: the game did not go on with the focus back; $(state_seen)"
}
# stands_still: no update in half a second while the passes go on.
stands_still() {
  local u p
  player_state || return 1
  u=${STATE[updates]} p=${STATE[passes]}
  sleep 0.5
  player_state && [ "${STATE[updates]}" = "$u" ] && [ "${STATE[passes]}" -gt "$p" ]
}
runs_right() { player_state && [ "${STATE[updates]}" -gt "$FOCUS_UPDATES" ] && heading 3.1416; }

# player_sound SOUNDS BYTES [--float]: in the game, three tackles, then the
# game music heard past its own length; the capture (audio_mark, BYTES a
# sample at 22100 Hz) is read by tests/common/sound_check.py with the sounds
# of the folder SOUNDS.
player_sound() {
  local sounds=$1 bytes=$2 from mark marks=() _
  shift 2
  # The music began a moment before the game was seen (and Wine's capture
  # runs a little off the clock).
  from=$(($(audio_mark) - 8 * 22100 * bytes))
  [ "$from" -ge 0 ] || from=0
  for _ in 1 2 3 4 5 6; do
    player_point 256 192
    wait_until 10 can_tackle || fail "the box did not gather power; $(state_seen)"
    # The sound of power regained (after a tackle) has ended.
    sleep 1
    mark=$(audio_mark)
    player_click 440 192
    # Only tackles count (an enemy may have blown the box away).
    wait_until 2 tackling 3.1416 && marks+=("$mark")
    [ ${#marks[@]} -lt 3 ] || break
  done
  [ ${#marks[@]} = 3 ] || fail "three tackles could not be made; $(state_seen)"
  player_point 256 192
  # The longest track lasts 55 s: the capture must run on past it.
  wait_until 120 sound_past $((from + 65 * 22100 * bytes)) || fail "the capture stopped growing at $(audio_mark) bytes"
  /usr/bin/python3 "$KOLO_ROOT/tests/common/sound_check.py" "$@" "$KOLO_AUDIO" "$sounds" "$from" suberi.wav \
    "${marks[@]}" || fail "the sound as played is wrong (above)"
}
can_tackle() { steering && [ "${STATE[power]}" -gt 40 ]; }
sound_past() { [ "$(audio_mark)" -gt "$1" ]; }

# ---- Where the picture is ---------------------------------------------------
# The title's lasting texts (picture pixels): "FPS:" (not its changing
# digits), "tumblox", the copyright line at the bottom right. The browser's
# tests read the same (tests/web/platform_test.py).
PLAYER_LANDMARKS=("5 25 56 52" "130 172 240 206" "262 328 508 360")

# screen_centre FILE X0 Y0 X1 Y1: the centre of the lit pixels in a rectangle
# of a 512 x 384 picture, "x y" (-1 -1 when none is lit).
screen_centre() {
  convert "$1" -crop "$(($4 - $2))x$(($5 - $3))+$2+$3" +repage -colorspace gray -threshold 50% -compress none pbm:- |
    awk -v x0="$2" -v y0="$3" 'NR == 2 { w = $1; next } NR > 2 { for (i = 1; i <= NF; i++) { if ($i == 0) { n++; sx += k % w; sy += int(k / w) } k++ } }
      END { if (n) printf "%.1f %.1f\n", x0 + sx / n + 0.5, y0 + sy / n + 0.5; else print "-1 -1" }'
}

# picture_in_place NAME LEFT TOP SCALE: the screenshot of the whole display
# DIR/NAME-screen.png holds the title's picture at (LEFT, TOP), scaled by
# SCALE: each lasting text where the reference title (tests/golden) has it,
# to within 4 picture pixels, and nothing lit around the picture.
picture_in_place() {
  local name=$1 left=$2 top=$3 scale=$4 shot="$PLAYER_SHOTS/$1-screen.png" mark seen want w h
  local golden=$KOLO_ROOT/tests/golden/title.png
  read -r w h < <(identify -format '%w %h\n' "$shot")
  read -r pw ph px py < <(awk -v l="$left" -v t="$top" -v s="$scale" 'BEGIN { printf "%d %d %d %d\n", 512 * s, 384 * s, l, t }')
  convert "$shot" -crop "${pw}x$ph+$px+$py" +repage -filter point -resize '512x384!' "$PLAYER_SHOTS/$name.png"
  for mark in "${PLAYER_LANDMARKS[@]}"; do
    # shellcheck disable=SC2086
    seen=$(screen_centre "$PLAYER_SHOTS/$name.png" $mark) want=$(screen_centre "$golden" $mark)
    awk -v a="$seen" -v b="$want" 'BEGIN { split(a, s); split(b, g); exit !(s[1] >= 0 && (s[1] - g[1]) ^ 2 <= 16 && (s[2] - g[2]) ^ 2 <= 16) }' ||
      fail "$name: the text in ($mark) of the picture is at ($seen), the title has it at ($want) ($shot, picture at $left, $top x$scale; lit on the screen: $(convert "$shot" -threshold 10% -format '%@' info:))"
  done
  [ "$py" = 0 ] || [ "$(screen_max "$name-screen" 0 0 "$w" "$py")" = 0 ] || fail "$name: something lit above the picture ($shot)"
  [ "$px" = 0 ] || [ "$(screen_max "$name-screen" 0 0 "$px" "$h")" = 0 ] || fail "$name: something lit left of the picture ($shot)"
  [ $((py + ph)) -ge "$h" ] || [ "$(screen_max "$name-screen" 0 $((py + ph + 1)) "$w" "$h")" = 0 ] ||
    fail "$name: something lit below the picture ($shot)"
  [ $((px + pw)) -ge "$w" ] || [ "$(screen_max "$name-screen" $((px + pw + 1)) 0 "$w" "$h")" = 0 ] ||
    fail "$name: something lit right of the picture ($shot)"
}

declare -F fail >/dev/null || fail() { echo "FAIL: $*" >&2; exit 1; }
