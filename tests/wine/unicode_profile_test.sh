#!/bin/bash
# A player whose Windows user name is in kanji (profile folder C:\users\山田),
# on a system whose ANSI code page cannot spell it (C.UTF-8: 1252) and on one
# that can (ja_JP.UTF-8: 932): kolo opens its window, keeps its log and
# data.db in that user's application-data folder and stores a played game's
# score. Under 1252 also: kolo.dll in a host program opens the same data.db,
# and a folder that cannot be made is named on standard error with the reason.
# The games' screenshots are kept in build/wine-run/unicode_profile.
source "$(dirname "$0")/../../tools/player/wine.sh"

exe=$KOLO_WIN64/kolo.exe
host=$KOLO_WIN64/kolo_host.exe
dll=$KOLO_WIN64/kolo.dll
for f in "$exe" "$host" "$dll"; do [ -f "$f" ] || fail "$f is missing: build the win64 preset"; done
command -v sqlite3 >/dev/null || fail "the sqlite3 command-line tool is missing"
user=山田
profile="C:\\users\\$user\\AppData\\Roaming"
work=$KOLO_WINE_RUN/unicode_profile
rm -rf "$work"
mkdir -p "$work"
trap 'for p in $(jobs -p); do wine_kill "$p"; done; wine_user_prefix_end' EXIT

# sjis TEXT: the bytes kolo logs for a Japanese text (the paths in its lines
# are UTF-8).
sjis() { printf '%s' "$1" | iconv -f UTF-8 -t CP932; }
# has FILE TEXT: FILE holds TEXT, byte for byte.
has() { LC_ALL=C grep -aqF -- "$2" "$1"; }
# rows: the games stored in the current locale's data.db.
rows() { [ -f "$db" ] && sqlite3 -cmd ".timeout 5000" "$db" "SELECT count(*) FROM record_t" 2>/dev/null || echo 0; }

# play_to_game_over WID: from the title through the tutorial into a game,
# played by the roaming player until the game is over and its score stored.
play_to_game_over() {
  player_attach "$1" "$work/$locale" "$WINE_PID" "$KOLO_WINE_RUN/last.out"
  player see title 30 title "no title under $locale"
  player click 256 300
  player see tutorial 10 tutorial "no tutorial under $locale"
  player click 256 300
  PLAYER_DB=$db player roam "game-$locale" 180
}

# The last locale is the one whose code page cannot spell the user's name:
# the host program and the blocked folder below run under it.
for locale in ja_JP.UTF-8 C.UTF-8; do
  wine_user_prefix_end
  wine_user_prefix "$user" "$locale" || fail "no prefix for $user"
  home=$WINE_USER_APPDATA/quillmoth/tumblox
  db=$home/data.db
  rm -rf "$WINE_USER_APPDATA/quillmoth"
  wine_start "$exe"
  wid=$(wine_find_window "$KOLO_TITLE" 40) || fail "no kolo window under $locale: $(cat "$KOLO_WINE_RUN/last.out")"
  play_to_game_over "$wid"
  score=$(sqlite3 -cmd ".timeout 5000" "$db" "SELECT score FROM record_t")
  wine_key "$wid" alt+F4
  wine_wait_exit "$WINE_PID" 20 || fail "kolo did not exit after Alt+F4 under $locale"
  [ "$WINE_EXIT" = 0 ] || fail "exit code $WINE_EXIT under $locale"
  [[ "$score" =~ ^[0-9]+$ ]] || fail "stored score '$score' under $locale"
  ! has "$KOLO_WINE_RUN/last.out" "Could not create" || fail "no log file under $locale: $(cat "$KOLO_WINE_RUN/last.out")"
  # glog's file name, with the user's name as it is.
  log=$(find "$home/logs" -name "*.$user.log.INFO.*" | head -n 1)
  [ -n "$log" ] || fail "no log named after $user under $locale: $(ls -a "$home/logs" 2>&1)"
  has "$log" "App::teardown()" || fail "the log under $locale is incomplete"
  has "$log" "$(sjis 'DBファイルパス: ')$profile\\quillmoth\\tumblox\\data.db" ||
    fail "the log under $locale does not name data.db in $profile"
  echo "$locale: window, log and data.db under $profile; game over with $score points stored"
done

# kolo.dll in a host program opens the data.db just made (the game thread
# makes no folders) and logs to the host's standard error.
mkfifo "$work/in"
"$WINE_LOADER" "$host" "Z:${dll//\//\\}" <"$work/in" >"$work/out" 2>"$work/err" &
host_pid=$!
exec 3>"$work/in"
echo run >&3
wid=$(wine_find_window "$KOLO_TITLE" 40) || fail "no window from kolo.dll: $(cat "$work/out" "$work/err")"
sleep 1
wine_key "$wid" alt+F4
printf 'join\nquit\n' >&3
exec 3>&-
wine_wait_exit "$host_pid" 90 || fail "the host did not end: $(cat "$work/out")"
[ "$WINE_EXIT" = 0 ] && grep -q '^exit 0' "$work/out" || fail "the host ended with: $(cat "$work/out")"
! LC_ALL=C grep -aq '^E[0-9]' "$work/err" || fail "kolo.dll logged errors: $(LC_ALL=C grep -a '^E' "$work/err")"
has "$work/err" "$(sjis 'DBファイルパス: ')$profile\\quillmoth\\tumblox\\data.db" ||
  fail "kolo.dll did not open data.db in $profile"
[ "$(rows)" = 1 ] || fail "kolo.dll changed the stored games"

# A file where a folder should be: no window, exit code 0, and standard error
# names the paths with the reason.
blocked=$profile\\blocked
printf 'not a folder' > "$WINE_USER_APPDATA/blocked"
wine_start cmd /c "set APPDATA=$blocked&& Z:${exe//\//\\}"
wine_wait_exit "$WINE_PID" 30 || { wine_kill "$WINE_PID"; fail "kolo kept running without its folder"; }
rm -f "$WINE_USER_APPDATA/blocked"
[ "$WINE_EXIT" = 0 ] || fail "exit code $WINE_EXIT without its folder"
out=$KOLO_WINE_RUN/last.out
has "$out" "(SHCreateDirectoryExW)" || fail "the failed call is not named: $(cat "$out")"
has "$out" "$(sjis 'ログフォルダの作成に失敗しました: ')$blocked\\quillmoth\\tumblox\\logs\\" ||
  fail "the log folder is not named: $(cat "$out")"
has "$out" "Could not create log file $blocked\\quillmoth\\tumblox\\logs\\" || fail "the log file is not named"
has "$out" "$(sjis 'DBファイルパス: ')$blocked\\quillmoth\\tumblox\\data.db" || fail "data.db is not named"
has "$out" "unable to open database file" || fail "the database failure is not given"
echo "C.UTF-8: kolo.dll opened the same data.db; a blocked folder was named on standard error"
