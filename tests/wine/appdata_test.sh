#!/bin/bash
# Where kolo keeps its files: without "appdata" it says so and creates nothing;
# under a Japanese code page a profile path with Japanese characters holds the
# log and the database.
source "$(dirname "$0")/../../tools/player/wine.sh"

exe=$KOLO_WIN64/kolo.exe
[ -f "$exe" ] || fail "$exe is missing: build the win64 preset"
winexe="Z:${exe//\//\\}"
roaming=$(wine_appdata)
notice='tumbloxからのおしらせ'

# No "appdata": a notice, a log line on standard error, nothing created.
rm -rf "$roaming/quillmoth"
before=$(find "$WINEPREFIX/drive_c" -newer "$WINEPREFIX/system.reg" -name '*log*' 2>/dev/null | wc -l)
wine_start cmd /c "set APPDATA=&& $winexe"
trap 'wine_kill $WINE_PID' EXIT
# Under CI this is often the first window of a fresh prefix: Wine brings up
# its desktop first.
box=$(wine_find_window "$notice" 60) || fail "no notice without appdata"
wine_key "$box" Return
wine_wait_exit "$WINE_PID" 15 || fail "kolo did not end after the notice"
[ "$WINE_EXIT" = 0 ] || fail "exit code $WINE_EXIT without appdata"
iconv -f CP932 -t UTF-8 "$KOLO_WINE_RUN/last.out" | grep -q '環境変数appdataが設定されていない' ||
  fail "no log line on standard error"
[ ! -e "$roaming/quillmoth" ] || fail "files were created without appdata"
after=$(find "$WINEPREFIX/drive_c" -newer "$WINEPREFIX/system.reg" -name '*log*' 2>/dev/null | wc -l)
[ "$after" = "$before" ] || fail "a log file was created somewhere without appdata"

# A Japanese profile folder under a Japanese code page.
jp="$roaming/ユーザー設定"
rm -rf "$jp"
export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
kolo_run_and_close "Japanese appdata" cmd /c "set APPDATA=C:\\users\\$(id -un)\\AppData\\Roaming\\ユーザー設定&& $winexe"
[ -f "$jp/quillmoth/tumblox/data.db" ] || fail "no data.db under the Japanese folder"
[ "$(sqlite3 "$jp/quillmoth/tumblox/data.db" "SELECT name FROM sqlite_master WHERE type='table' AND name='record_t'")" = record_t ] ||
  fail "data.db under the Japanese folder has no record table"
log=$(find "$jp/quillmoth/tumblox/logs" -name '*.log.INFO.*' | head -n 1)
[ -n "$log" ] && grep -q 'App::teardown()' "$log" || fail "no complete log under the Japanese folder"
rm -rf "$jp"
echo "appdata: unset refused cleanly; Japanese profile path holds the database and the log"
