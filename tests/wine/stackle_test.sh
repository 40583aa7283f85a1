#!/bin/bash
# stackle under Wine: the walls appear, a held Down key settles a piece at the
# bottom of the well, and closing the window ends the process with 0.
source "$(dirname "$0")/../../tools/player/wine.sh"

exe=$KOLO_WIN64/stackle.exe
[ -f "$exe" ] || fail "$exe is missing: build the win64 preset"
shots=$KOLO_WINE_RUN/stackle
mkdir -p "$shots"

wine_start "$exe"
trap 'wine_kill $WINE_PID' EXIT
wid=$(wine_find_window stackle 30) || fail "no window titled stackle"
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$WIDTH" = 800 ] && [ "$HEIGHT" = 800 ] || fail "client area is ${WIDTH}x$HEIGHT, not 800x800"

# Board cell (c, r) is an 8 x 8 square at bitmap columns 1+10c…8+10c and rows
# 1+10r…8+10r counted from the bottom; the bitmap is stretched four times.
cell_colour() {
  local x=$((X + 4 * (10 * $2 + 4) + 2)) y=$((Y + 4 * (199 - (10 * $3 + 4)) + 2))
  wine_pixel "$1" "$x" "$y"
}
expect_cell() {
  local got
  got=$(cell_colour "$1" "$2" "$3")
  [ "$got" = "$4" ] || fail "cell ($2, $3) in $1 is $got, expected $4"
}

white=255,255,255 black=0,0,0
# The whole well, bottom to top on both sides: a shot taken while the first
# picture is still being put on the screen may hold only part of it.
walls_drawn() {
  wine_shot "$shots/start.png" || return 1
  local c r
  for c in 0 11; do
    for r in 0 19; do
      [ "$(cell_colour "$shots/start.png" $c $r)" = $white ] || return 1
    done
  done
}
wait_until 20 walls_drawn || fail "no walls drawn within 20 s (start.png)"
for r in 0 5 19; do
  expect_cell "$shots/start.png" 0 "$r" $white
  expect_cell "$shots/start.png" 11 "$r" $white
done
for c in 1 5 10; do
  expect_cell "$shots/start.png" "$c" 0 $white
  expect_cell "$shots/start.png" "$c" 1 $black
done
# Right of the board the picture stays black.
[ "$(wine_pixel "$shots/start.png" $((X + 700)) $((Y + 400)))" = $black ] || fail "right margin not black"

# A held Down drops the piece a row a frame (a frame every 100 ms or more): it
# reaches the bottom row in about two seconds on an idle machine.
# bottom_cells: a shot, with the white cells of the well's bottom row (1) in
# settled; true when there is one (the upright bar stands on a single cell).
bottom_cells() {
  wine_shot "$shots/settled.png"
  settled=$(convert "$shots/settled.png" -crop "800x1+$X+$((Y + 4 * (199 - 14) + 2))" +repage -depth 8 txt:- |
    awk -F'[,:]' '$1 % 40 == 18 && $1 >= 40 && $1 < 440 && /\(255,255,255\)/ { n++ } END { print n + 0 }')
  [ "$settled" -ge 1 ]
}
wine_keydown "$wid" Down
wait_until 30 bottom_cells
wine_keyup Down
[ "$settled" -ge 1 ] || fail "no piece settled on the bottom row within 30 s ($settled cells, settled.png)"

wine_close "$wid" "$WINE_PID" stackle
trap - EXIT
[ "$WINE_EXIT" = 0 ] || fail "exit code $WINE_EXIT"
echo "stackle: walls drawn, $settled cells settled on the bottom row, exit 0"
