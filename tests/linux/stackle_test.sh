#!/bin/bash
# The native stackle: an 800 x 800 window with the walls, a piece that falls by
# itself, moves left on a key and settles at the bottom of the well on a held
# Down key; Alt+F4 ends the program with exit code 0.
source "$(dirname "$0")/../../tools/player/linux.sh"

exe=$KOLO_BIN/stackle
[ -x "$exe" ] || fail "$exe is missing: build the linux preset"
shots=$KOLO_LINUX_RUN/stackle
mkdir -p "$shots"

linux_start "$exe"
trap 'linux_kill $LINUX_PID' EXIT
wid=$(linux_find_window stackle 30) || fail "no window titled stackle"
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$WIDTH" = 800 ] && [ "$HEIGHT" = 800 ] || fail "client area is ${WIDTH}x$HEIGHT, not 800x800"

# Board cell (c, r) is an 8 x 8 square at bitmap columns 1+10c…8+10c and rows
# 1+10r…8+10r counted from the bottom; the bitmap is stretched four times.
# shot NAME: the picture, one line "c r" per white cell of the visible board.
shot() {
  import -window root -crop "800x800+$X+$Y" +repage "$shots/$1.png"
  convert "$shots/$1.png" -sample 200x200 -depth 8 txt:- |
    awk -F'[,: ]+' '/#FFFFFF/ { x = $1; y = 199 - $2
      if (x % 10 == 4 && y % 10 == 4) print int(x / 10), int(y / 10) }' >"$shots/$1.cells"
}
lit() { grep -qx "$2 $3" "$shots/$1.cells"; }
# falling NAME: the white cells inside the well above row 1.
falling() { awk '$1 >= 1 && $1 <= 10 && $2 >= 2' "$shots/$1.cells"; }

walls_drawn() { shot start && lit start 0 0; }
wait_until 20 walls_drawn || fail "no walls drawn within 20 s (start.png)"
for r in 0 5 19; do
  lit start 0 "$r" && lit start 11 "$r" || fail "no side walls at row $r"
done
lit start 5 0 && ! lit start 5 1 || fail "no floor under an empty well"

# The first piece spawns above the picture and comes into sight by itself.
in_sight() { shot fall; cells=$(falling fall); [ -n "$cells" ]; }
wait_until 20 in_sight || fail "no piece came into sight within 20 s (fall.png)"
top=$(awk '{ print $2 }' <<<"$cells" | sort -n | head -n 1)
fell() { shot fallen; lower=$(falling fallen | awk '{ print $2 }' | sort -n | head -n 1); [ -n "$lower" ] && [ "$lower" -lt "$top" ]; }
wait_until 10 fell || fail "the piece did not fall within 10 s: lowest row $top, then ${lower:-none} (fallen.png)"

# One Left press moves it one column (unless it meets the wall).
before=$(falling fallen | awk '{ print $1 }' | sort -n | head -n 1)
linux_key "$wid" Left
moved() { shot moved; after=$(falling moved | awk '{ print $1 }' | sort -n | head -n 1); [ -n "$after" ] && [ "$after" -lt "$before" ]; }
wait_until 5 moved || fail "Left did not move the piece: leftmost column $before, then ${after:-none} (moved.png)"

# A held Down drops the piece a row a frame (a frame every 100 ms or more):
# it reaches the bottom row in about two seconds on an idle machine. A piece
# may stand on a single cell (the upright bar), so one cell is enough.
bottom_cells() {
  shot settled
  settled=$(awk '$2 == 1 && $1 >= 1 && $1 <= 10' "$shots/settled.cells" | wc -l)
  [ "$settled" -ge 1 ]
}
xdotool keydown Down
wait_until 30 bottom_cells
xdotool keyup Down
[ "$settled" -ge 1 ] || fail "no piece settled on the bottom row within 30 s (settled.png)"

linux_key "$wid" alt+F4
linux_wait_exit "$LINUX_PID" 15 || fail "stackle did not exit after Alt+F4"
trap - EXIT
[ "$LINUX_EXIT" = 0 ] || fail "exit code $LINUX_EXIT"
echo "stackle: walls drawn, the piece fell from row $top to $lower, moved from column $before to $after, $settled cells settled"
