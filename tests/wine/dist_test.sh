#!/bin/bash
# The player's archive is complete: unpacked into a fresh folder, with nothing
# of the build tree beside it, kolo.exe and stackle.exe start from there and
# show their windows.
source "$(dirname "$0")/../../tools/player/wine.sh"

unpack_dist win64
# Double-clicking in Explorer starts a program in its own folder.
cd "$folder" || fail "no folder $folder"

kolo_run_and_close "kolo.exe from the archive" "$folder/kolo.exe"

wine_start "$folder/stackle.exe"
trap 'wine_kill $WINE_PID' EXIT
wid=$(wine_find_window stackle 30) || fail "no stackle window from the archive"
wine_close "$wid" "$WINE_PID" "stackle from the archive"
trap - EXIT
echo "unpacked archive: kolo.exe and stackle.exe start and show their windows"
