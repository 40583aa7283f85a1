#!/bin/bash
# The 32-bit player's archive as a player gets it: unpacked into a fresh
# folder, its stackle.exe shows its window and ends with exit code 0 on
# Alt+F4, and its kolo.exe started from there plays a whole game with the
# shared end-to-end player (the title, the tutorial, a roaming game to game
# over, the score shown stored, the results), and Alt+F4 ends it with exit
# code 0.
source "$(dirname "$0")/../../tools/player/wine.sh"

unpack_dist win32
objdump -f "$folder/kolo.exe" | grep -q 'file format pei-i386$' || fail "$folder/kolo.exe is no 32-bit program"
# Double-clicking in Explorer starts a program in its own folder.
cd "$folder" || fail "no folder $folder"

wine_start "$folder/stackle.exe"
trap 'wine_kill $WINE_PID' EXIT
wid=$(wine_find_window stackle 30) || fail "no stackle window from the archive"
wine_close "$wid" "$WINE_PID" "stackle from the archive"
trap - EXIT
[ "$WINE_EXIT" = 0 ] || fail "stackle.exe ended with exit code $WINE_EXIT"

KOLO_PLAY_EXE=$folder/kolo.exe KOLO_PLAY_GAMES=1 exec bash "$KOLO_ROOT/tests/wine/play_test.sh"
